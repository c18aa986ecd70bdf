// D3DX texture creation and picture decoding.
//
// Purpose: textures made from sizes (D3DXCreateTexture) or from picture files in memory
//      (D3DXCreateTextureFromFileInMemoryEx), for the lightmaps, materials, glows and splash.
// Use: D3DXCreateTextureFromFileInMemoryEx(device, bytes, size, 0, 0, 0, 0, D3DFMT_UNKNOWN,
//      D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture).
//      Width/Height 0 or D3DX_DEFAULT take the picture's size; another size resamples it with
//      Filter. MipLevels 0 or D3DX_DEFAULT make a full chain down to 1 x 1, each level the
//      MipFilter's reduction of the one above (box filter by default). Format D3DFMT_UNKNOWN
//      picks D3DFMT_X8R8G8B8 for an opaque picture and D3DFMT_A8R8G8B8 for one with alpha
//      (or with a colour key). A picture has alpha when its file carries an alpha channel (PNG
//      with alpha or transparency, TGA with alpha bits, BMP with an alpha mask) and some texel
//      is not fully opaque; a BMP or TGA alpha channel that is zero everywhere counts as unused,
//      as does the fourth byte of an uncompressed 32-bit BMP. Other colour formats asked for
//      become the 32-bit format with or without alpha that holds them (the device keeps 32-bit
//      texels only).
//      A non-zero ColorKey (0xAARRGGBB, compared with the decoded texel) turns matching texels
//      into transparent black. pSrcInfo receives the file's facts; pPalette is not written, as
//      no palettised format is made.
// Formats: BMP (1 to 32 bits, bottom-up and top-down), TGA, PNG, JPEG; see Picture.h.
// Errors: D3DXERR_INVALIDDATA for bytes that are not a whole picture, including a picture wider
//      or higher than 8192 texels (refused before allocation); D3DERR_INVALIDCALL for missing
//      pointers or an unsupported format; the device's error when it cannot make the texture.
//      On failure *ppTexture is set to nullptr.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx8math.h"

#define D3DX_DEFAULT ((UINT)-1)

#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (8 << 16)

#include "platform/d3dx/d3dxerr.h"

typedef enum _D3DXIMAGE_FILEFORMAT {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_FORCE_DWORD = 0x7fffffff
} D3DXIMAGE_FILEFORMAT;

// What a picture file says about itself.
typedef struct _D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format; // the file's own texel format (R8G8B8, A8R8G8B8, P8, L8, ...)
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
} D3DXIMAGE_INFO;

// A texture of the given size, levels (0: full chain), usage, format and pool, through the
// device. A Width or Height of 0 or D3DX_DEFAULT counts as 1; the device's own limits apply.
HRESULT WINAPI D3DXCreateTexture(LPDIRECT3DDEVICE8 pDevice, UINT Width, UINT Height, UINT MipLevels,
                                 DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                 LPDIRECT3DTEXTURE8* ppTexture);

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData,
                                                   UINT SrcDataSize, UINT Width, UINT Height,
                                                   UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                                   D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                                   D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                                   PALETTEENTRY* pPalette,
                                                   LPDIRECT3DTEXTURE8* ppTexture);

// The same with every choice at its default: the picture's size, a full chain, its format,
// D3DPOOL_MANAGED.
HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData,
                                                 UINT SrcDataSize, LPDIRECT3DTEXTURE8* ppTexture);

// The header facts of a picture file in memory, without decoding its pixels.
HRESULT WINAPI D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize,
                                                D3DXIMAGE_INFO* pSrcInfo);
