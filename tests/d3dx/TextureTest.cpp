// Textures made from picture files on the real offscreen device: the format chosen, the texels
// of every level, the optional arguments, and refusals that leave no texture behind.
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/d3dx8.h"
#include "tests/d3dx/PictureFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kelvarn::test {
namespace {

// Creates textures from picture files held in memory and compares them with texel values worked
// out separately by the test code. The fixture owns one device and at most one texture: load() or
// a direct D3DX call stores the texture, readLevel copies a level out through a lock, and the copy
// is held against PictureTexels, PictureTexel or average. One parameterised body runs over eight
// kinds of file. The remaining tests cover refusals, the colour key, resampling and creation
// without a picture.
struct Level {
    UINT width = 0, height = 0;
    std::vector<uint32_t> texels;
};

// Packs the level without row padding, so texel (x, y) ends up at y * width + x. Each texel is
// read as 32 bits, so the level must have a 32-bit format such as A8R8G8B8 or X8R8G8B8.
Level readLevel(IDirect3DTexture8* texture, UINT level) {
    Level out;
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    out.width = desc.Width;
    out.height = desc.Height;
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT y = 0; y < desc.Height; ++y) {
        // Pitch counts bytes and can exceed width * 4, so the row address is formed on a byte
        // pointer before the cast to texels.
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(locked.pBits) + size_t(locked.Pitch) * y);
        out.texels.insert(out.texels.end(), row, row + desc.Width);
    }
    texture->UnlockRect(level);
    return out;
}

// The 2 x 2 box average with rounding, per channel, written out for the test.
uint32_t average(std::initializer_list<uint32_t> texels) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (uint32_t t : texels) {
            sum += (t >> (8 * c)) & 255;
        }
        // Adding half the count before dividing rounds to the nearest value, with halves going up:
        // 10 and 11 give (21 + 1) / 2 = 11. The result stays within 255, so no channel spills into
        // the next.
        out |= ((sum + uint32_t(texels.size()) / 2) / uint32_t(texels.size())) << (8 * c);
    }
    return out;
}

class TextureFromFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateOffscreenDevice(64, 64, 1, &device_), D3D_OK); }
    // Runs after refusals too, so texture_ has to be either null or a texture the fixture still
    // owns. The texture goes before the device that made it.
    void TearDown() override {
        if (texture_) {
            texture_->Release();
        }
        device_->Release();
    }

    // The arguments the engine passes for every picture of the texture archive.
    HRESULT load(const Bytes& file, D3DXIMAGE_INFO* info = nullptr) {
        // Zero width, height and level count mean the picture's own size and a full mip chain, and
        // D3DFMT_UNKNOWN lets the picture decide the format. A colour key of 0 turns keying off.
        return D3DXCreateTextureFromFileInMemoryEx(device_, file.data(), UINT(file.size()), 0, 0, 0,
                                                   0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                   D3DX_DEFAULT, 0, info, nullptr, &texture_);
    }

    IDirect3DDevice8* device_ = nullptr;
    IDirect3DTexture8* texture_ = nullptr;
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores. The picture is built when its test runs, and withAlpha selects both the expected
// format and the expected texels.
struct FormatCase {
    std::string name;
    std::function<Bytes()> make;
    bool withAlpha;
};

class TextureFormat : public TextureFromFile, public testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormat, OpaquePicturesGetX8AndAlphaPicturesA8WithAFullBoxChain) {
    const FormatCase& c = GetParam();
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(load(c.make(), &info), D3D_OK);
    ASSERT_NE(texture_, nullptr);
    EXPECT_EQ(info.Width, UINT(kPictureWidth));
    EXPECT_EQ(info.Height, UINT(kPictureHeight));

    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture_->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, c.withAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Width, UINT(kPictureWidth));
    EXPECT_EQ(desc.Height, UINT(kPictureHeight));
    // Each level halves both sides, rounding down but not below 1: 5 / 2 = 2 and 3 / 2 = 1, then
    // the width alone still shrinks.
    ASSERT_EQ(texture_->GetLevelCount(), 3u); // 5 x 3, 2 x 1, 1 x 1

    const Level top = readLevel(texture_, 0);
    const std::vector<uint32_t> expected = PictureTexels(c.withAlpha);
    // Stops the test on a size mismatch, because the loop below indexes both vectors with one
    // counter.
    ASSERT_EQ(top.texels.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(top.texels[i], expected[i]) << std::hex << "texel " << std::dec << i;
    }

    // Reads the expected texels, not the ones read back, so the lower levels are checked
    // independently of what level 0 returned.
    auto t = [&](int x, int y) { return expected[y * kPictureWidth + x]; };
    const Level mid = readLevel(texture_, 1);
    ASSERT_EQ(mid.width, 2u);
    ASSERT_EQ(mid.height, 1u);
    // With odd sides the last column and row drop out: the two texels of level 1 come from columns
    // 0 to 1 and 2 to 3 of rows 0 and 1, and column 4 and row 2 count for nothing.
    const uint32_t m0 = average({t(0, 0), t(1, 0), t(0, 1), t(1, 1)});
    const uint32_t m1 = average({t(2, 0), t(3, 0), t(2, 1), t(3, 1)});
    EXPECT_EQ(mid.texels[0], m0) << std::hex << mid.texels[0];
    EXPECT_EQ(mid.texels[1], m1) << std::hex << mid.texels[1];
    const Level last = readLevel(texture_, 2);
    ASSERT_EQ(last.width, 1u);
    // Level 1 is one texel high, so just two texels are averaged. They are the already rounded m0
    // and m1, since each level is filtered from the one above it and not from the full picture.
    EXPECT_EQ(last.texels[0], average({m0, m1}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextureFormat,
    testing::Values(FormatCase{"Bmp8", [] { return MakeBmp(BmpKind::Palette8, false); }, false},
                    FormatCase{"Bmp24TopDown", [] { return MakeBmp(BmpKind::Rgb24, true); }, false},
                    FormatCase{"Bmp32", [] { return MakeBmp(BmpKind::Rgb32, false); }, false},
                    FormatCase{"Bmp32Alpha", [] { return MakeBmp(BmpKind::Alpha32, true); }, true},
                    FormatCase{"PngOpaque", [] { return MakePng(false); }, false},
                    FormatCase{"PngAlpha", [] { return MakePng(true); }, true},
                    FormatCase{"TgaOpaque", [] { return MakeTga(false, true); }, false},
                    FormatCase{"TgaAlpha", [] { return MakeTga(true, false); }, true}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST_F(TextureFromFile, BadPicturesGiveInvalidDataAndNoTexture) {
    const Bytes good = MakePng(true);
    // Keeps the start of a valid PNG, signature included, so the refusal has to come from the
    // missing remainder.
    const Bytes cut(good.begin(), good.begin() + good.size() / 2);
    Bytes absurd = MakeBmp(BmpKind::Rgb24, false);
    // These bytes are the little-endian width, four bytes into the info header that follows the
    // 14-byte BMP file header. They now read 0x00FFFFFF = 16,777,215, far more than the pixel data
    // can fill.
    absurd[18] = 0xFF, absurd[19] = 0xFF, absurd[20] = 0xFF, absurd[21] = 0x00; // 16 million wide
    const Bytes garbage(100, 0x37);
    // absurd is not const while the other two are, so its address needs the cast for the list to
    // have a single element type.
    for (const Bytes* file : {&cut, static_cast<const Bytes*>(&absurd), &garbage}) {
        // Starting from a non-null value tells a call that stores null apart from one that leaves
        // the output alone.
        texture_ = reinterpret_cast<IDirect3DTexture8*>(this); // must be overwritten
        D3DXIMAGE_INFO info{};
        info.Width = 77;
        EXPECT_EQ(load(*file, &info), D3DXERR_INVALIDDATA);
        EXPECT_EQ(texture_, nullptr);
        EXPECT_EQ(info.Width, 77u); // not written for a picture that does not decode
    }
    // A null source with a nonzero size is a wrong argument, not a bad picture, and so has a
    // different error code.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, nullptr, 10, 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture_),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture_, nullptr);
    EXPECT_STREQ(DXGetErrorStringA(D3DXERR_INVALIDDATA), "D3DXERR_INVALIDDATA");
}

TEST_F(TextureFromFile, ColourKeyMakesMatchingTexelsTransparentBlack) {
    const Bytes file = MakeBmp(BmpKind::Rgb24, false);
    const D3DCOLOR key = PictureTexel(1, 1, false);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, file.data(), UINT(file.size()), 0, 0, 1,
                                                  0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, key, nullptr, nullptr, &texture_),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    texture_->GetLevelDesc(0, &desc);
    // The same kind of picture without a key gets X8R8G8B8. Keyed texels need an alpha channel to
    // become transparent, so the key forces A8R8G8B8.
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(texture_->GetLevelCount(), 1u);
    const Level top = readLevel(texture_, 0);
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            // Expecting a single cleared texel relies on no other texel sharing the colour at (1,
            // 1).
            const uint32_t expected = (x == 1 && y == 1) ? 0u : PictureTexel(x, y, false);
            EXPECT_EQ(top.texels[y * kPictureWidth + x], expected) << x << "," << y;
        }
    }
}

TEST_F(TextureFromFile, GivenSizeAndFormatResampleThePicture) {
    const Bytes file = MakePng(true);
    // Asks for exactly twice the 5 x 3 picture, so point sampling repeats each source texel in a 2
    // x 2 block: target (7, 4) takes source (3, 2). The explicit format overrides the alpha format
    // this PNG would otherwise get.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, file.data(), UINT(file.size()), 10, 6,
                                                  D3DX_DEFAULT, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                                  D3DX_FILTER_POINT, D3DX_FILTER_NONE, 0, nullptr,
                                                  nullptr, &texture_),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    texture_->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    const Level top = readLevel(texture_, 0);
    ASSERT_EQ(top.width, 10u);
    ASSERT_EQ(top.height, 6u);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Doubled by point sampling; X8R8G8B8 has opaque alpha.
            EXPECT_EQ(top.texels[y * 10 + x], PictureTexel(x / 2, y / 2, true) | 0xFF000000u)
                << x << "," << y;
        }
    }

    // Halving with the box filter averages each 2 x 2 block of the source.
    texture_->Release();
    // Without this, a call that failed before storing a result would leave TearDown to release the
    // first texture a second time.
    texture_ = nullptr;
    const Bytes bmp = MakeBmp(BmpKind::Rgb24, false);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, bmp.data(), UINT(bmp.size()), 2, 1, 1, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_BOX,
                                                  D3DX_DEFAULT, 0, nullptr, nullptr, &texture_),
              D3D_OK);
    const Level small = readLevel(texture_, 0);
    ASSERT_EQ(small.texels.size(), 2u);
    // 5 x 3 into 2 x 1: each target texel covers 2.5 x 3 source texels; check the green channel,
    // which depends on the row only: mean of 20, 80, 140 = 80.
    EXPECT_EQ((small.texels[0] >> 8) & 255, 80u);
    // Red depends on the column: texels 0, 1 and half of 2: (10 + 50 + 0.5 * 90) / 2.5 = 42.
    EXPECT_EQ((small.texels[0] >> 16) & 255, 42u);
}

TEST_F(TextureFromFile, CreateTextureMakesTheRequestedChain) {
    ASSERT_EQ(D3DXCreateTexture(device_, 64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_),
              D3D_OK);
    // Zero levels asks for the full chain. The longer side is 64 = 2^6, which takes six halvings
    // to reach 1: 64 x 32, 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    EXPECT_EQ(texture_->GetLevelCount(), 7u);
    D3DSURFACE_DESC desc{};
    texture_->GetLevelDesc(6, &desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    IDirect3DTexture8* other = nullptr;
    // The refused call gets its own variable so that texture_ keeps the first texture for TearDown
    // to release.
    EXPECT_EQ(D3DXCreateTexture(device_, 100000, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &other),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(other, nullptr);
}

} // namespace
} // namespace kelvarn::test
