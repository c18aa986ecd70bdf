// ID3DXSprite: one textured quad per Draw, transformed on the CPU into screen coordinates.
#include "platform/d3dx/ScreenDrawer.h"
#include "platform/d3dx/d3dx8core.h"

#include <cmath>
#include <new>

namespace {

using namespace kelvarn::d3dx;

// Both drawing methods end in DrawTransform: Draw only turns its scale, centre, angle and offset
// into a matrix, so argument checks, state handling and the draw call live in one place.
class Sprite final : public ScreenDrawer<ID3DXSprite> {
public:
    explicit Sprite(IDirect3DDevice8* device)
        : ScreenDrawer(device, ScreenStageSettings(D3DTEXF_LINEAR, D3DTEXF_LINEAR)) {}

    HRESULT Draw(LPDIRECT3DTEXTURE8 pSrcTexture, const RECT* pSrcRect, const D3DXVECTOR2* pScaling,
                 const D3DXVECTOR2* pRotationCenter, FLOAT Rotation,
                 const D3DXVECTOR2* pTranslation, D3DCOLOR Color) override {
        // Scale, then rotate about the centre, then translate.
        const D3DXVECTOR2 s = pScaling ? *pScaling : D3DXVECTOR2(1.0f, 1.0f);
        // The centre is subtracted after scaling, so it is measured in scaled pixels: a 16x16
        // picture drawn at scale 2 turns about its middle with (16, 16), not (8, 8).
        const D3DXVECTOR2 c = pRotationCenter ? *pRotationCenter : D3DXVECTOR2(0.0f, 0.0f);
        const D3DXVECTOR2 t = pTranslation ? *pTranslation : D3DXVECTOR2(0.0f, 0.0f);
        const float cs = std::cos(Rotation), sn = std::sin(Rotation);
        // Row vectors: p' = ((p * S) - c) * R + c + t, with R the rotation about z.
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        m._11 = s.x * cs;
        m._12 = s.x * sn;
        m._21 = -s.y * sn;
        m._22 = s.y * cs;
        // The fixed part of the formula, -c * R + c + t. With no rotation the centre cancels out
        // and only t is left. With a quarter turn about (8, 8) and no offset it is (16, 0), so the
        // top left corner moves to the top right.
        m._41 = -c.x * cs + c.y * sn + c.x + t.x;
        m._42 = -c.x * sn - c.y * cs + c.y + t.y;
        return DrawTransform(pSrcTexture, pSrcRect, &m, Color);
    }

    HRESULT DrawTransform(LPDIRECT3DTEXTURE8 pSrcTexture, const RECT* pSrcRect,
                          const D3DXMATRIX* pTransform, D3DCOLOR Color) override {
        if (!pSrcTexture || !pTransform) {
            return D3DERR_INVALIDCALL;
        }
        D3DSURFACE_DESC desc{};
        HRESULT hr = pSrcTexture->GetLevelDesc(0, &desc);
        if (FAILED(hr)) {
            return hr;
        }
        RECT r{0, 0, LONG(desc.Width), LONG(desc.Height)};
        if (pSrcRect) {
            r = *pSrcRect;
        }
        // An empty or flipped rectangle is refused, so w and h are positive from here on.
        // Mirroring has to come from the transform, not from the rectangle.
        if (r.right <= r.left || r.bottom <= r.top) {
            return D3DERR_INVALIDCALL;
        }
        const float w = float(r.right - r.left), h = float(r.bottom - r.top);
        // The rectangle picks texels only and does not move the quad, whose corners start at (0,
        // 0). Left 32 and right 64 in a texture 128 wide give u from 0.25 to 0.5 and a quad 32
        // wide.
        const float u0 = float(r.left) / float(desc.Width), v0 = float(r.top) / float(desc.Height);
        const float u1 = float(r.right) / float(desc.Width);
        const float v1 = float(r.bottom) / float(desc.Height);
        const D3DXMATRIX& m = *pTransform;
        // Only the x and y parts of the matrix are used; z stays 0 and the reciprocal w stays 1,
        // so a perspective transform has no effect.
        auto corner = [&](float x, float y, float u, float v) {
            // Half a pixel back, so an untransformed texel lands on exactly one pixel.
            return ScreenVertex{x * m._11 + y * m._21 + m._41 - 0.5f,
                                x * m._12 + y * m._22 + m._42 - 0.5f,
                                0.0f,
                                1.0f,
                                Color,
                                u,
                                v};
        };
        const ScreenVertex quad[6] = {corner(0, 0, u0, v0), corner(w, 0, u1, v0),
                                      corner(0, h, u0, v1), corner(w, 0, u1, v0),
                                      corner(w, h, u1, v1), corner(0, h, u0, v1)};
        // With depth_ at zero this draw sets up the states and puts them back itself. Otherwise it
        // leaves them alone, and the texture bound below stays bound after the call.
        const bool ownStates = depth_ == 0;
        if (ownStates) {
            applyStates();
        }
        device_->SetTexture(0, pSrcTexture);
        hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(ScreenVertex));
        if (ownStates) {
            states_.restore();
        }
        return hr;
    }
};

} // namespace

HRESULT WINAPI D3DXCreateSprite(LPDIRECT3DDEVICE8 pDevice, LPD3DXSPRITE* ppSprite) {
    // Cleared before the checks, so a caller that passes a valid ppSprite finds null there after a
    // failure.
    if (ppSprite) {
        *ppSprite = nullptr;
    }
    if (!pDevice || !ppSprite) {
        return D3DERR_INVALIDCALL;
    }
    *ppSprite = new (std::nothrow) Sprite(pDevice);
    return *ppSprite ? D3D_OK : E_OUTOFMEMORY;
}
