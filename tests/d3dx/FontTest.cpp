// The font through fontconfig and FreeType, drawn on the real offscreen device: the faces the
// engine asks for, the row height, alignment and clipping of the inked pixels, colour, and the
// device states left as they were.
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/FontAtlas.h"
#include "platform/d3dx/d3dx8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace kelvarn::test {
namespace {

constexpr UINT kWidth = 160, kHeight = 96;

LOGFONT request(const char* face, LONG height) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return lf;
}

// The box around every pixel whose red channel exceeds the threshold.
struct Ink {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1; // right and bottom inclusive
    int pixels = 0;
    uint32_t brightest = 0;
    bool any() const { return pixels > 0; }
};

class FontOnDevice : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateOffscreenDevice(kWidth, kHeight, 1, &device_), D3D_OK);
        const LOGFONT lf = request("Times New Roman", -20);
        ASSERT_EQ(D3DXCreateFontIndirect(device_, &lf, &font_), D3D_OK);
        clear();
    }
    void TearDown() override {
        if (font_) {
            font_->Release();
        }
        device_->Release();
    }
    void clear(D3DCOLOR colour = 0xFF000000) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    }
    Ink ink(int threshold = 40, RECT area = {0, 0, LONG(kWidth), LONG(kHeight)}) {
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadBackBuffer(device_, pixels, &w, &h), D3D_OK);
        Ink out;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                const uint32_t p = pixels[size_t(y) * w + x];
                if (int((p >> 16) & 255) > threshold) {
                    out.left = std::min(out.left, x);
                    out.right = std::max(out.right, x);
                    out.top = std::min(out.top, y);
                    out.bottom = std::max(out.bottom, y);
                    ++out.pixels;
                    if ((p & 0xFFFFFF) > (out.brightest & 0xFFFFFF)) {
                        out.brightest = p;
                    }
                }
            }
        }
        return out;
    }
    INT draw(const char* text, RECT rect, DWORD format, D3DCOLOR colour = 0xFFFFFFFF) {
        return font_->DrawTextA(text, -1, &rect, format, colour);
    }

    IDirect3DDevice8* device_ = nullptr;
    ID3DXFont* font_ = nullptr;
};

TEST(FontFaces, RequestedFacesResolveToTheMetricCompatibleLiberationFonts) {
    struct Case {
        const char* face;
        const char* family;
    };
    for (const Case& c :
         {Case{"Times New Roman", "Liberation Serif"}, Case{"Arial", "Liberation Sans"}}) {
        d3dx::FontAtlas atlas;
        ASSERT_EQ(d3dx::BuildFontAtlas(request(c.face, -20), atlas), S_OK) << c.face;
        EXPECT_EQ(atlas.family, c.family);
        EXPECT_EQ(atlas.emPixels, 20);
        // Antialiased: the coverage has levels between empty and full.
        int partial = 0;
        for (uint8_t v : atlas.coverage) {
            partial += v > 0 && v < 255;
        }
        EXPECT_GT(partial, 100) << c.face;
    }
}

TEST(FontFaces, BadRequestsAreRefused) {
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(CreateOffscreenDevice(8, 8, 1, &device), D3D_OK);
    ID3DXFont* font = reinterpret_cast<ID3DXFont*>(device);
    const LOGFONT huge = request("Arial", -100000);
    EXPECT_EQ(D3DXCreateFontIndirect(device, &huge, &font), D3DERR_INVALIDCALL);
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(D3DXCreateFontIndirect(device, nullptr, &font), D3DERR_INVALIDCALL);
    const LOGFONT fine = request("Arial", -10);
    EXPECT_EQ(D3DXCreateFontIndirect(nullptr, &fine, &font), D3DERR_INVALIDCALL);
    // A face name filling all 32 bytes without a terminating zero is read as 32 characters.
    LOGFONT unterminated = fine;
    std::memset(unterminated.lfFaceName, 'x', sizeof unterminated.lfFaceName);
    ASSERT_EQ(D3DXCreateFontIndirect(device, &unterminated, &font), D3D_OK);
    font->Release();
    device->Release();
}

TEST_F(FontOnDevice, RowHeightForCharacterHeight20) {
    // Liberation Serif, like the face it stands in for, has a Windows ascent of 1825 and descent
    // of 443 units per 2048-unit em: at 20 pixels, 17.8 and 4.3, so rows of 18 + 4 = 22 pixels.
    RECT rect{0, 0, 100, 100};
    EXPECT_EQ(font_->DrawTextA("Ag", -1, &rect, DT_CALCRECT, 0xFFFFFFFF), 22);
    EXPECT_EQ(rect.bottom, 22);
    EXPECT_GT(rect.right, 20);
    rect = {0, 0, 100, 100};
    EXPECT_EQ(font_->DrawTextA("Ag\nAg", -1, &rect, DT_CALCRECT, 0xFFFFFFFF), 44);
    // The trailing line feed of a scroller line starts a second, empty row.
    EXPECT_EQ(draw("Hello\n", {0, 0, 100, 25}, DT_RIGHT), 44);
    EXPECT_EQ(draw("", {0, 0, 100, 25}, DT_LEFT), 0);

    // A positive height asks for the whole cell: 22 gives the same 20-pixel font.
    ID3DXFont* cell = nullptr;
    const LOGFONT lf = request("Times New Roman", 22);
    ASSERT_EQ(D3DXCreateFontIndirect(device_, &lf, &cell), D3D_OK);
    rect = {0, 0, 100, 100};
    EXPECT_EQ(cell->DrawTextA("Ag", -1, &rect, DT_CALCRECT, 0xFFFFFFFF), 22);
    cell->Release();

    // The capital H stands about 0.66 em (13 pixels) tall, on the baseline 18 below the top.
    clear();
    draw("H", {10, 10, 100, 60}, DT_LEFT);
    const Ink h = ink();
    ASSERT_TRUE(h.any());
    EXPECT_NEAR(h.bottom - h.top + 1, 13, 1);
    EXPECT_EQ(h.bottom, 10 + 18 - 1);
}

TEST_F(FontOnDevice, RightAlignmentPutsTheInkAgainstTheRightEdge) {
    // The scroller's call: right-aligned, the line with its line feed, a 25-pixel rectangle.
    for (LONG right : {150L, 133L, 97L}) {
        clear();
        const RECT rect{right - 10 * 14, 20, right, 45};
        font_->Begin();
        draw("Hello, world:\n", rect, DT_RIGHT);
        font_->End();
        const Ink i = ink();
        ASSERT_TRUE(i.any()) << right;
        // The colon's ink ends within its side bearing of the edge, never past it.
        EXPECT_LT(i.right, right) << right;
        EXPECT_GE(i.right, right - 3) << right;
        EXPECT_GE(i.top, 20);
        EXPECT_LT(i.bottom, 45);
    }
}

TEST_F(FontOnDevice, LeftAndCentreAlignment) {
    draw("Mm", {30, 5, 130, 40}, DT_LEFT);
    Ink i = ink();
    ASSERT_TRUE(i.any());
    EXPECT_GE(i.left, 30);
    EXPECT_LE(i.left, 32);

    clear();
    draw("Mm", {30, 5, 130, 40}, DT_CENTER);
    i = ink();
    ASSERT_TRUE(i.any());
    EXPECT_NEAR((i.left + i.right + 1) / 2.0, 80.0, 2.0);

    // At the bottom: the row ends on the rectangle's bottom, the baseline a descent (4) above.
    clear();
    draw("Mm", {30, 5, 130, 60}, DT_BOTTOM | DT_SINGLELINE);
    i = ink();
    ASSERT_TRUE(i.any());
    EXPECT_EQ(i.bottom, 60 - 4 - 1);
}

TEST_F(FontOnDevice, LineFeedStartsANewRowAndTheRectangleClips) {
    draw("I\nI", {10, 10, 100, 90}, DT_LEFT);
    const Ink upper = ink(40, {0, 0, LONG(kWidth), 32});
    const Ink lower = ink(40, {0, 32, LONG(kWidth), LONG(kHeight)});
    ASSERT_TRUE(upper.any());
    ASSERT_TRUE(lower.any());
    EXPECT_EQ(lower.top - upper.top, 22);
    EXPECT_EQ(lower.left, upper.left);

    // A rectangle 8 pixels high cuts the glyphs at its bottom edge; DT_NOCLIP does not.
    clear();
    draw("Hg", {10, 10, 100, 18}, DT_LEFT);
    Ink clipped = ink();
    ASSERT_TRUE(clipped.any());
    EXPECT_LE(clipped.bottom, 17);
    EXPECT_GE(clipped.top, 10);
    clear();
    draw("Hg", {10, 10, 100, 18}, DT_LEFT | DT_NOCLIP);
    EXPECT_GT(ink().bottom, 17);
    // Clipped at the right edge as well: the second glyph is cut off.
    clear();
    draw("HH", {10, 10, 22, 60}, DT_LEFT);
    EXPECT_LE(ink().right, 21);
}

TEST_F(FontOnDevice, ColourAndAlphaBlendOverTheScene) {
    clear(0xFF000000);
    draw("I", {10, 10, 100, 60}, DT_LEFT, 0xFF00FFFF); // cyan: no red
    EXPECT_FALSE(ink().any());

    // Half-transparent red over black: the stem of the I is solid ink, so its pixels blend to
    // half red; green and blue stay 0.
    clear();
    draw("I", {10, 10, 100, 60}, DT_LEFT, 0x80FF0000);
    const Ink i = ink(10);
    ASSERT_TRUE(i.any());
    const uint32_t p = i.brightest;
    EXPECT_NEAR(int((p >> 16) & 255), 128, 3) << std::hex << p;
    EXPECT_EQ(p & 0xFFFF, 0u) << std::hex << p;

    // Alpha 0 draws nothing, as a line just entering the screen.
    clear();
    draw("I", {10, 10, 100, 60}, DT_LEFT, 0x00FFFFFF);
    EXPECT_FALSE(ink(0).any());
}

TEST_F(FontOnDevice, StatesAndTexturesAreRestored) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    device_->SetTexture(0, texture);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);

    // Once inside a Begin/End bracket, once on its own.
    font_->Begin();
    draw("Wireframe must not show", {0, 0, LONG(kWidth), 40}, DT_LEFT);
    font_->End();
    draw("solid", {0, 40, LONG(kWidth), 80}, DT_LEFT);
    EXPECT_GT(ink().pixels, 100); // drawn solid although the device is set to wireframe

    DWORD v = 0;
    device_->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, DWORD(D3DZB_TRUE));
    device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, DWORD(FALSE));
    device_->GetRenderState(D3DRS_FOGENABLE, &v);
    EXPECT_EQ(v, DWORD(TRUE));
    device_->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, DWORD(D3DCULL_CW));
    device_->GetRenderState(D3DRS_FILLMODE, &v);
    EXPECT_EQ(v, DWORD(D3DFILL_WIREFRAME));
    device_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, DWORD(D3DTOP_SELECTARG1));
    device_->GetTextureStageState(0, D3DTSS_MINFILTER, &v);
    EXPECT_EQ(v, DWORD(D3DTEXF_LINEAR));
    device_->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, DWORD(D3DTOP_MODULATE));
    device_->GetVertexShader(&v);
    EXPECT_EQ(v, DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    IDirect3DBaseTexture8* bound = nullptr;
    device_->GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    if (bound) {
        bound->Release();
    }
    EXPECT_EQ(font_->End(), D3DERR_INVALIDCALL); // no Begin open
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(FontOnDevice, ReferenceCountsKeepTheFontAndItsDeviceAlive) {
    const ULONG deviceRefs = device_->AddRef() - 1;
    device_->Release();
    EXPECT_EQ(font_->AddRef(), 2u);
    EXPECT_EQ(font_->Release(), 1u);
    ID3DXFont* second = nullptr;
    const LOGFONT lf = request("Arial", -10);
    ASSERT_EQ(D3DXCreateFontIndirect(device_, &lf, &second), D3D_OK);
    // The new font holds one device reference and its atlas texture another.
    EXPECT_GT(device_->AddRef() - 1, deviceRefs);
    device_->Release();
    IDirect3DDevice8* fromFont = nullptr;
    ASSERT_EQ(second->GetDevice(&fromFont), D3D_OK);
    EXPECT_EQ(fromFont, device_);
    fromFont->Release();
    LOGFONT back{};
    second->GetLogFont(&back);
    EXPECT_EQ(back.lfHeight, -10);
    EXPECT_STREQ(back.lfFaceName, "Arial");
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(device_->AddRef() - 1, deviceRefs);
    device_->Release();
}

} // namespace
} // namespace kelvarn::test
