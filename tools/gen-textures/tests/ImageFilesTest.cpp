// The picture writers, read back with stb_image: the decoder family the demo uses.
#include "tools/gen-textures/Image.h"
#include "tools/gen-textures/Noise.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace kelvarn::tex;

namespace {

// An odd width makes every BMP row carry padding.
Image Sample() {
    // Red rises along x (0, 0.25, 0.5, 0.75, 1), green along y (0, 0.5, 1) and blue alternates
    // like a chessboard, so a swapped channel, a flipped picture or a shifted row changes the
    // bytes. At 24 bits a row takes 15 bytes and is padded to 16.
    Image img(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            img.at(x, y) = {x / 4.f, y / 2.f, (x + y) % 2 ? 1.f : 0.f, 1.f};
    return img;
}

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("kv_gentex_" + name)).string();
}

// Stays at 0 x 0 with no pixels when decoding fails, so the size assertions in the tests catch an
// unreadable file before any pixel is compared.
struct Decoded {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

Decoded Load(const std::string& path) {
    Decoded d;
    int n = 0;
    // The last argument asks for three channels whatever the file holds, so rgb has the same
    // layout for each format; n receives the file's own channel count and is not used.
    stbi_uc* p = stbi_load(path.c_str(), &d.w, &d.h, &n, 3);
    if (p) {
        d.rgb.assign(p, p + size_t(d.w) * d.h * 3);
        stbi_image_free(p);
    }
    return d;
}

// The comparison is byte for byte, so only a format that keeps pixels exactly can be a case here;
// a JPEG could not pass.
struct LosslessCase {
    const char* name;
    std::function<bool(const Image&, const std::string&, std::string&)> write;
};

class LosslessWriters : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessWriters, ReadBackEqualsPixels) {
    Image img = Sample();
    std::string path = TempPath(GetParam().name);
    std::string error;
    ASSERT_TRUE(GetParam().write(img, path, error)) << error;
    Decoded d = Load(path);
    // Removed before the assertions, because a failed ASSERT leaves the test at once and would
    // leave the file behind.
    std::filesystem::remove(path);
    ASSERT_EQ(d.w, 5);
    ASSERT_EQ(d.h, 3);
    EXPECT_EQ(d.rgb, ToBytes(img, 3));
}

INSTANTIATE_TEST_SUITE_P(Formats, LosslessWriters,
                         ::testing::Values(LosslessCase{"bmp24.bmp", WriteBmp24},
                                           LosslessCase{"png.png",
                                                        [](const Image& i, const std::string& p,
                                                           std::string& e) {
                                                            return WritePng(i, false, p, e);
                                                        }},
                                           LosslessCase{"tga.tga", WriteTga}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // name is cut at the dot: "bmp24.bmp" becomes "bmp24".
                             std::string n = info.param.name;
                             return n.substr(0, n.find('.'));
                         });

TEST(Bmp8, PaletteIndicesReadBackAsTheirColours) {
    // The three channels of an entry follow different rules, so a wrong channel order shows: entry
    // 10 is {10, 245, 5}.
    Palette pal;
    for (int i = 0; i < 256; ++i)
        pal.rgb[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    // Fifteen indices fill 5 x 3 pixels from the top row down, with values from both ends of the
    // palette. Each row of five index bytes is padded to eight in the file.
    std::vector<uint8_t> index = {0, 10, 20, 30, 40, 250, 251, 252, 253, 254, 1, 2, 3, 4, 5};
    std::string path = TempPath("pal.bmp");
    std::string error;
    ASSERT_TRUE(WriteBmp8(5, 3, index, pal, path, error)) << error;
    Decoded d = Load(path);
    std::filesystem::remove(path);
    ASSERT_EQ(d.w, 5);
    ASSERT_EQ(d.h, 3);
    for (size_t i = 0; i < index.size(); ++i) {
        EXPECT_EQ(d.rgb[i * 3 + 0], pal.rgb[index[i]][0]) << i;
        EXPECT_EQ(d.rgb[i * 3 + 1], pal.rgb[index[i]][1]) << i;
        EXPECT_EQ(d.rgb[i * 3 + 2], pal.rgb[index[i]][2]) << i;
    }
}

TEST(Bmp8, RejectsAnIndexCountThatDoesNotFit) {
    std::string error;
    // A 4 x 4 picture needs 16 indices; 15 is one too few.
    EXPECT_FALSE(WriteBmp8(4, 4, std::vector<uint8_t>(15), Palette{}, TempPath("bad.bmp"), error));
    EXPECT_FALSE(error.empty());
}

TEST(Writers, ReportAPathThatCannotBeWritten) {
    std::string error;
    EXPECT_FALSE(WriteBmp24(Sample(), "/nonexistent-dir/x.bmp", error));
    EXPECT_NE(error.find("/nonexistent-dir/x.bmp"), std::string::npos);
}

// The material pictures repeat across surfaces: the noise must agree at opposite edges.
TEST(Noise, FbmTilesAcrossBothEdges) {
    // t runs along the edge while the other coordinate is compared at 0 and at 1; the values off
    // the lattice points matter, since agreement at t = 0 alone would prove little.
    for (float t : {0.f, 0.13f, 0.5f, 0.77f}) {
        EXPECT_NEAR(Fbm(0.f, t, 4, 5, 0.5f, 7), Fbm(1.f, t, 4, 5, 0.5f, 7), 1e-5f);
        EXPECT_NEAR(Fbm(t, 0.f, 4, 5, 0.5f, 7), Fbm(t, 1.f, 4, 5, 0.5f, 7), 1e-5f);
        EXPECT_NEAR(FbmAniso(0.f, t, 2, 32, 3, 0.5f, 9), FbmAniso(1.f, t, 2, 32, 3, 0.5f, 9),
                    1e-5f);
    }
}

} // namespace
