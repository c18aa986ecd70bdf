// The sprite on the real offscreen device: texel-exact placement, scaling, rotation about a
// centre, colour modulation with alpha, the engine's splash call, states and lifetimes.
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/d3dx8.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvarn::test {
namespace {

constexpr UINT kSize = 64;

// 4 x 4 texels, each a different opaque colour.
uint32_t texelColour(int x, int y) {
    // Red and green run from 40 to 220 in steps of 60, so texel (2, 1) is 0xFFA06410. No texel is
    // black, which lets the tests tell drawn pixels from the cleared frame.
    return 0xFF000000u | (uint32_t(40 + 60 * x) << 16) | (uint32_t(40 + 60 * y) << 8) | 0x10u;
}

// Gives each test a fresh device, a sprite, a filled 4 x 4 texture and a black frame. The tests
// draw and then read the back buffer, so they check pixels and not calls.
class SpriteOnDevice : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateOffscreenDevice(kSize, kSize, 1, &device_), D3D_OK);
        ASSERT_EQ(D3DXCreateSprite(device_, &sprite_), D3D_OK);
        ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture_->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y) {
            // Rows are Pitch bytes apart, which may be more than the 16 bytes of four texels, so
            // each row's address is computed in bytes.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                    size_t(locked.Pitch) * y);
            for (int x = 0; x < 4; ++x) {
                row[x] = texelColour(x, y);
            }
        }
        // The texels must be unlocked before a draw can use them.
        texture_->UnlockRect(0);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    }
    void TearDown() override {
        texture_->Release();
        if (sprite_) {
            sprite_->Release();
        }
        device_->Release();
    }
    // Drops the alpha byte, so only colour is compared. Each call copies the whole back buffer;
    // tests that look at many pixels take frame() once instead.
    uint32_t pixel(int x, int y) {
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        ReadBackBuffer(device_, pixels, &w, &h);
        return pixels[size_t(y) * w + x] & 0xFFFFFF;
    }
    std::vector<uint32_t> frame() {
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        ReadBackBuffer(device_, pixels, &w, &h);
        for (uint32_t& p : pixels) {
            p &= 0xFFFFFF;
        }
        return pixels;
    }

    IDirect3DDevice8* device_ = nullptr;
    ID3DXSprite* sprite_ = nullptr;
    IDirect3DTexture8* texture_ = nullptr;
};

TEST_F(SpriteOnDevice, UnscaledDrawCopiesTexelsToPixels) {
    const D3DXVECTOR2 at(10, 20);
    sprite_->Begin();
    // Null for the source, scale and centre means the whole texture, unscaled and not rotated.
    ASSERT_EQ(sprite_->Draw(texture_, nullptr, nullptr, nullptr, 0, &at, 0xFFFFFFFF), D3D_OK);
    sprite_->End();
    const std::vector<uint32_t> f = frame();
    // The loop covers a border of two pixels around the 4 x 4 target, so a sprite shifted or
    // enlarged by one pixel is caught as well.
    for (int y = 18; y < 26; ++y) {
        for (int x = 8; x < 16; ++x) {
            const bool inside = x >= 10 && x < 14 && y >= 20 && y < 24;
            const uint32_t expected = inside ? texelColour(x - 10, y - 20) & 0xFFFFFF : 0;
            EXPECT_EQ(f[y * kSize + x], expected) << x << "," << y;
        }
    }
}

TEST_F(SpriteOnDevice, SourceRectangleAndScaling) {
    // The lower-right 2 x 2 texels, scaled by 3 and 3: a 6 x 6 block.
    const RECT source{2, 2, 4, 4};
    const D3DXVECTOR2 scale(3, 3), at(5, 7);
    // Drawn without Begin and End: a single Draw has to work on its own too.
    sprite_->Draw(texture_, &source, &scale, nullptr, 0, &at, 0xFFFFFFFF);
    const std::vector<uint32_t> f = frame();
    int covered = 0;
    for (int y = 0; y < int(kSize); ++y) {
        for (int x = 0; x < int(kSize); ++x) {
            // Counts the pixels that are not black, which is the drawn area: 2 * 3 by 2 * 3 gives
            // 36.
            covered += f[y * kSize + x] != 0;
        }
    }
    EXPECT_EQ(covered, 36);
    // The middle pixel of each 3 x 3 block samples its texel's centre, exact even with linear
    // filtering.
    EXPECT_EQ(f[8 * kSize + 6], texelColour(2, 2) & 0xFFFFFF) << std::hex << f[8 * kSize + 6];
    // The last texel covers x 8 to 10 and y 10 to 12, so its middle is (9, 11).
    EXPECT_EQ(f[11 * kSize + 9], texelColour(3, 3) & 0xFFFFFF) << std::hex << f[11 * kSize + 9];
    EXPECT_EQ(f[0], 0u);
}

TEST_F(SpriteOnDevice, RotationTurnsAboutTheCentreClockwiseOnScreen) {
    // A quarter turn about the texture's middle (2, 2), placed at (30, 30): texel (x, y) goes to
    // (2 - (y + 0.5 - 2), (x + 0.5 - 2) + 2) relative to the placement, so the top-left texel
    // lands at the top-right corner.
    const D3DXVECTOR2 centre(2, 2), at(30, 30);
    // The angle is in radians, here half of pi.
    sprite_->Draw(texture_, nullptr, nullptr, &centre, 1.5707964f, &at, 0xFFFFFFFF);
    const std::vector<uint32_t> f = frame();
    for (int ty = 0; ty < 4; ++ty) {
        for (int tx = 0; tx < 4; ++tx) {
            // Measures the texel's centre from the middle of the texture. For texel (0, 0) both
            // are -1.5, so px is 30 + floor(3.5) = 33 and py is 30 + floor(0.5) = 30.
            const float cx = tx + 0.5f - 2.0f, cy = ty + 0.5f - 2.0f;
            const int px = 30 + int(std::floor(2.0f - cy)), py = 30 + int(std::floor(2.0f + cx));
            EXPECT_EQ(f[py * kSize + px], texelColour(tx, ty) & 0xFFFFFF)
                << "texel " << tx << "," << ty << " at " << px << "," << py;
        }
    }
}

TEST_F(SpriteOnDevice, ColourModulatesAndAlphaBlends) {
    // A background with three different channels shows the share each keeps after blending.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    const D3DXVECTOR2 at(0, 0);
    // Red channel only, at alpha 0.5: texel red / 2 over background red / 2 (and the others).
    sprite_->Draw(texture_, nullptr, nullptr, nullptr, 0, &at, 0x80FF0000);
    const uint32_t p = pixel(1, 1);
    const int texelRed = (texelColour(1, 1) >> 16) & 255;
    const float a = 128.0f / 255.0f;
    // Texel red is 100, so the result is about 100 * 0.502 + 32 * 0.498 = 66. Green and blue are
    // multiplied by zero and leave just the dimmed background, about 32 and 48. The margin of 2
    // allows for rounding.
    EXPECT_NEAR(int((p >> 16) & 255), texelRed * a + 0x20 * (1 - a), 2);
    EXPECT_NEAR(int((p >> 8) & 255), 0x40 * (1 - a), 2);
    EXPECT_NEAR(int(p & 255), 0x60 * (1 - a), 2);
}

TEST_F(SpriteOnDevice, SplashDrawWithOpacityZeroLeavesTheFrame) {
    // What the start-up picture passes: white with alpha trunc(0 * 255) = 0.
    const DWORD colour = 0x00FFFFFFu - DWORD(int(0.0f * -255.0f)) * 0x1000000u;
    ASSERT_EQ(colour, 0x00FFFFFFu);
    const D3DXVECTOR2 scale(1, 1), at(-2, -2);
    // The placement starts outside the frame, and Draw must still report success.
    sprite_->Begin();
    EXPECT_EQ(sprite_->Draw(texture_, nullptr, &scale, nullptr, 0, &at, colour), D3D_OK);
    sprite_->End();
    // The frame was cleared to black and no texel is black, so any trace of the sprite would show.
    for (uint32_t p : frame()) {
        ASSERT_EQ(p, 0u);
    }
}

TEST_F(SpriteOnDevice, StatesAreRestoredAndBadCallsRefused) {
    // Chooses states that blending and filtered drawing would have to change, so that a missing
    // restore cannot go unnoticed.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    const D3DXVECTOR2 at(0, 0);
    sprite_->Begin();
    sprite_->Draw(texture_, nullptr, nullptr, nullptr, 0, &at, 0xFFFFFFFF);
    DWORD v = 0;
    device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, DWORD(TRUE)); // the sprite's own state while its bracket is open
    sprite_->End();
    device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, DWORD(FALSE));
    device_->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, DWORD(D3DZB_TRUE));
    device_->GetTextureStageState(0, D3DTSS_MAGFILTER, &v);
    EXPECT_EQ(v, DWORD(D3DTEXF_POINT));
    device_->GetVertexShader(&v);
    EXPECT_EQ(v, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    // Starts as a non-null value that is never dereferenced, so the null check proves that
    // GetTexture wrote it. No texture was bound before Begin, so none may remain after End.
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(this);
    device_->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);

    EXPECT_EQ(sprite_->Draw(nullptr, nullptr, nullptr, nullptr, 0, &at, 0xFFFFFFFF),
              D3DERR_INVALIDCALL);
    // Zero texels wide and one high: a single empty side is enough for a refusal.
    const RECT empty{2, 2, 2, 3};
    EXPECT_EQ(sprite_->Draw(texture_, &empty, nullptr, nullptr, 0, &at, 0xFFFFFFFF),
              D3DERR_INVALIDCALL);
    // The bracket was closed above, so an End without its Begin must fail.
    EXPECT_EQ(sprite_->End(), D3DERR_INVALIDCALL);
    // Again a non-null start value: a failed creation must set the output to null.
    ID3DXSprite* none = reinterpret_cast<ID3DXSprite*>(this);
    EXPECT_EQ(D3DXCreateSprite(nullptr, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
}

TEST_F(SpriteOnDevice, ReleaseFreesTheSpriteAndItsDeviceReference) {
    // AddRef returns the new count, so subtracting 1 gives the count before the call, and the
    // Release after it undoes the probe. The fixture's own sprite is already included, so the test
    // compares differences and not fixed numbers.
    const ULONG before = device_->AddRef() - 1;
    device_->Release();
    ID3DXSprite* second = nullptr;
    ASSERT_EQ(D3DXCreateSprite(device_, &second), D3D_OK);
    EXPECT_EQ(device_->AddRef() - 1, before + 1);
    device_->Release();
    // A new sprite starts with one reference, so this makes two, and the two releases below bring
    // it to zero.
    EXPECT_EQ(second->AddRef(), 2u);
    EXPECT_EQ(second->Release(), 1u);
    EXPECT_EQ(second->Release(), 0u);
    // The device reference taken at creation must be given back with the sprite's last release.
    EXPECT_EQ(device_->AddRef() - 1, before);
    device_->Release();
}

} // namespace
} // namespace kelvarn::test
