// The D3DX font and sprite: text and 2D pictures drawn through a Direct3D 8 device.
//
// Purpose: the scroller text (ID3DXFont) and the splash picture (ID3DXSprite).
// Use: D3DXCreateFontIndirect(device, &logFont, &font); font->Begin(); font->DrawTextA(text, -1,
//      &rect, DT_RIGHT, 0xFFFFFFFF); font->End(); font->Release(). D3DXCreateSprite(device,
//      &sprite); sprite->Begin(); sprite->Draw(texture, nullptr, &scale, nullptr, 0, &pos,
//      0xFFFFFFFF); sprite->End(); sprite->Release().
// Font: the face name goes through fontconfig ("Arial" and "Times New Roman" find the
//      metric-compatible Liberation Sans and Liberation Serif); a negative lfHeight is the
//      character height (the em size in pixels), a positive one the cell height (ascent plus
//      descent), 0 a default of 16. The weight and italic flag select the style; antialiased
//      unless lfQuality is NONANTIALIASED_QUALITY. The characters 32 to 255 of the ANSI code page
//      (1252) are rendered once into a texture atlas at creation. Rows are the font's ascent plus
//      descent apart. lfHeight beyond 256 pixels is refused.
// DrawTextA: the string's Count bytes (-1: up to its NUL) into the rectangle; a line feed (or
//      CR LF) starts a new row unless DT_SINGLELINE. DT_LEFT, DT_CENTER and DT_RIGHT align each
//      row; DT_TOP, DT_VCENTER and DT_BOTTOM place the block; the glyphs are clipped to the
//      rectangle unless DT_NOCLIP; DT_CALCRECT only measures, setting the rectangle's right and
//      bottom. Color is 0xAARRGGBB with alpha blending. Returns the height of the text in pixels
//      (rows x row height), 0 on failure. Word breaking, tabs, underline and strike-out are not
//      done.
// Sprite: Draw maps the source rectangle (or the whole texture) to a quad that is scaled, rotated
//      about the rotation centre (in scaled texels) clockwise on screen by Rotation radians, then
//      translated, and modulated by Color. Drawn with linear filtering and alpha blending.
// States: Begin saves every render state, texture-stage state, texture and the vertex shader
//      that drawing changes and End restores them; a DrawTextA or Draw outside Begin/End saves
//      and restores around itself.
// Lifetimes: COM-style AddRef/Release; each object holds a reference on its device.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx8math.h"

// DrawText formats, with the values of the windowing platform.
#ifndef DT_TOP
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#endif

class ID3DXFont : public IUnknown {
public:
    virtual HRESULT GetDevice(LPDIRECT3DDEVICE8* ppDevice) = 0;
    virtual HRESULT GetLogFont(LOGFONT* pLogFont) = 0;
    virtual HRESULT Begin() = 0;
    virtual INT DrawTextA(LPCSTR pString, INT Count, LPRECT pRect, DWORD Format,
                          D3DCOLOR Color) = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};
typedef ID3DXFont* LPD3DXFONT;

class ID3DXSprite : public IUnknown {
public:
    virtual HRESULT GetDevice(LPDIRECT3DDEVICE8* ppDevice) = 0;
    virtual HRESULT Begin() = 0;
    virtual HRESULT Draw(LPDIRECT3DTEXTURE8 pSrcTexture, const RECT* pSrcRect,
                         const D3DXVECTOR2* pScaling, const D3DXVECTOR2* pRotationCenter,
                         FLOAT Rotation, const D3DXVECTOR2* pTranslation, D3DCOLOR Color) = 0;
    // Draws the source rectangle's texel quad (0, 0)-(w, h) transformed by pTransform.
    virtual HRESULT DrawTransform(LPDIRECT3DTEXTURE8 pSrcTexture, const RECT* pSrcRect,
                                  const D3DXMATRIX* pTransform, D3DCOLOR Color) = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};
typedef ID3DXSprite* LPD3DXSPRITE;

// D3DERR_INVALIDCALL for a missing pointer or an unusable request, D3DXERR_INVALIDDATA when no
// font file can be found or read; *ppFont is nullptr on failure.
HRESULT WINAPI D3DXCreateFontIndirect(LPDIRECT3DDEVICE8 pDevice, const LOGFONT* pLogFont,
                                      LPD3DXFONT* ppFont);
HRESULT WINAPI D3DXCreateSprite(LPDIRECT3DDEVICE8 pDevice, LPD3DXSPRITE* ppSprite);
