// ID3DXFont: glyphs from one atlas texture, drawn as screen-space quads through the device.
#include "platform/d3dx/FontAtlas.h"
#include "platform/d3dx/ScreenDrawer.h"
#include "platform/d3dx/TextLayout.h"
#include "platform/d3dx/d3dx8core.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using namespace kelvarn::d3dx;

// Lays text out into layout_, turns the glyphs into quads in vertices_ and draws them with the
// atlas texture. Both buffers are members so that their storage is reused from one call to the
// next.
class Font final : public ScreenDrawer<ID3DXFont> {
public:
    // Takes over the caller's reference to texture without adding one; the destructor releases it.
    Font(IDirect3DDevice8* device, const LOGFONTA& request, FontAtlas atlas,
         IDirect3DTexture8* texture)
        : ScreenDrawer(device, ScreenStageSettings(D3DTEXF_POINT, D3DTEXF_NONE)), request_(request),
          atlas_(std::move(atlas)), texture_(texture) {
        states_.reserve(ScreenRenderSettings().size(), stageSettings_.size());
        // A screenful of glyphs, so that text growing over the frames does not allocate.
        layout_.glyphs.reserve(4096);
        // Six vertices a glyph, as each quad is two separate triangles.
        vertices_.reserve(4096 * 6);
    }

    HRESULT GetLogFont(LOGFONT* pLogFont) override {
        if (!pLogFont) {
            return D3DERR_INVALIDCALL;
        }
        *pLogFont = request_;
        return D3D_OK;
    }
    INT DrawTextA(LPCSTR pString, INT Count, LPRECT pRect, DWORD Format, D3DCOLOR Color) override;

private:
    // Private, so code outside cannot delete a font directly or place one on the stack.
    ~Font() override {
        // The states hold the atlas bound to stage 0 until they are put back.
        states_.restore();
        texture_->Release();
    }

    void drawGlyphs(const TextLayout& layout, const RECT& clip, bool clipped, D3DCOLOR color);

    LOGFONTA request_;
    FontAtlas atlas_;
    IDirect3DTexture8* texture_;
    TextLayout layout_;
    std::vector<ScreenVertex> vertices_;
};

// Returns the height of the laid-out text, or 0 without a string or rectangle. A negative Count
// means the string ends at its terminating zero. With DT_CALCRECT nothing is drawn: the layout
// only sets the right and bottom edges from the rectangle's left and top.
INT Font::DrawTextA(LPCSTR pString, INT Count, LPRECT pRect, DWORD Format, D3DCOLOR Color) {
    if (!pString || !pRect) {
        return 0;
    }
    const size_t length = Count < 0 ? std::strlen(pString) : size_t(Count);
    TextLayout& layout = layout_;
    LayoutText(atlas_, pString, length, *pRect, Format, layout);
    if (Format & DT_CALCRECT) {
        pRect->right = pRect->left + layout.width;
        pRect->bottom = pRect->top + layout.height;
        return layout.height;
    }
    // With depth_ above 0 the states are neither applied nor restored here, which saves that work
    // on each string.
    const bool ownStates = depth_ == 0;
    if (ownStates) {
        applyStates();
    }
    // Bound on each drawing call, even when the states are left alone, since another texture may
    // have been set on stage 0 in between.
    device_->SetTexture(0, texture_);
    drawGlyphs(layout, *pRect, (Format & DT_NOCLIP) == 0, Color);
    if (ownStates) {
        states_.restore();
    }
    return layout.height;
}

// Clips on the CPU by trimming each quad and its texture coordinates by the same number of pixels,
// so glyphs stay at one texel a pixel and the device needs no clip state.
void Font::drawGlyphs(const TextLayout& layout, const RECT& clip, bool clipped, D3DCOLOR color) {
    vertices_.clear();
    const float invW = 1.0f / float(atlas_.width), invH = 1.0f / float(atlas_.height);
    for (const PlacedGlyph& p : layout.glyphs) {
        const GlyphInfo& g = atlas_.glyphs[p.character];
        int x0 = p.x, y0 = p.y, x1 = p.x + g.width, y1 = p.y + g.height;
        if (clipped) {
            x0 = std::max<int>(x0, clip.left);
            y0 = std::max<int>(y0, clip.top);
            x1 = std::min<int>(x1, clip.right);
            y1 = std::min<int>(y1, clip.bottom);
            // A glyph wholly outside the rectangle would otherwise become a quad turned inside
            // out.
            if (x0 >= x1 || y0 >= y1) {
                continue;
            }
        }
        // Pixel centres lie on integer coordinates: edges half a pixel before them put texel
        // centres exactly on pixel centres.
        const float left = float(x0) - 0.5f, top = float(y0) - 0.5f;
        const float right = float(x1) - 0.5f, bottom = float(y1) - 0.5f;
        // A glyph 8 wide at x = 10, clipped at 13, loses 3 pixels: its quad starts at 12.5 and its
        // texels at atlasX + 3.
        const float u0 = float(g.atlasX + (x0 - p.x)) * invW;
        const float v0 = float(g.atlasY + (y0 - p.y)) * invH;
        const float u1 = float(g.atlasX + (x1 - p.x)) * invW;
        const float v1 = float(g.atlasY + (y1 - p.y)) * invH;
        const ScreenVertex a{left, top, 0.0f, 1.0f, color, u0, v0};
        const ScreenVertex b{right, top, 0.0f, 1.0f, color, u1, v0};
        const ScreenVertex c{left, bottom, 0.0f, 1.0f, color, u0, v1};
        const ScreenVertex d{right, bottom, 0.0f, 1.0f, color, u1, v1};
        // Both triangles run clockwise on the screen, so they face the same way.
        vertices_.insert(vertices_.end(), {a, b, c, b, d, c});
    }
    constexpr size_t kQuadsPerDraw = 1024;
    // Steps by whole quads, so no triangle is split between draws: 2500 glyphs go out as 1024,
    // 1024 and 452. Text without visible glyphs draws nothing and never indexes the empty vector.
    for (size_t first = 0; first < vertices_.size(); first += kQuadsPerDraw * 6) {
        const size_t count = std::min(vertices_.size() - first, kQuadsPerDraw * 6);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(count / 3), &vertices_[first],
                                 sizeof(ScreenVertex));
    }
}

} // namespace

// Builds the atlas, copies its coverage into a texture and hands both to a new Font. *ppFont is
// cleared first, so it stays null on each failure after that.
HRESULT WINAPI D3DXCreateFontIndirect(LPDIRECT3DDEVICE8 pDevice, const LOGFONT* pLogFont,
                                      LPD3DXFONT* ppFont) {
    if (ppFont) {
        *ppFont = nullptr;
    }
    if (!pDevice || !pLogFont || !ppFont) {
        return D3DERR_INVALIDCALL;
    }
    FontAtlas atlas;
    HRESULT hr = BuildFontAtlas(*pLogFont, atlas);
    if (FAILED(hr)) {
        return hr;
    }
    IDirect3DTexture8* texture = nullptr;
    // A managed texture survives a device reset, so the font need not be rebuilt after one.
    hr = pDevice->CreateTexture(atlas.width, atlas.height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                &texture);
    if (FAILED(hr)) {
        return hr;
    }
    D3DLOCKED_RECT locked{};
    hr = texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    // White texels whose alpha is the coverage: the vertex colour tints them.
    for (uint32_t y = 0; y < atlas.height; ++y) {
        // Rows are found through Pitch, which may be larger than the width times four bytes.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                    size_t(locked.Pitch) * y);
        for (uint32_t x = 0; x < atlas.width; ++x) {
            // Coverage 128 becomes 0x80FFFFFF.
            row[x] = (uint32_t(atlas.coverage[size_t(y) * atlas.width + x]) << 24) | 0x00FFFFFFu;
        }
    }
    texture->UnlockRect(0);
    atlas.coverage = {}; // the texture holds it now
    *ppFont = new (std::nothrow) Font(pDevice, *pLogFont, std::move(atlas), texture);
    if (!*ppFont) {
        // No Font exists to own the texture, so its reference is dropped here.
        texture->Release();
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}
