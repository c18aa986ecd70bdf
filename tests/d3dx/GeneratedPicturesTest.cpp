// The demo's own pictures, written by the picture generator's writers, made into textures: every
// texel of level 0 matches the generator's bytes (JPEG within its rounding).
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/d3dx8.h"
#include "tools/gen-textures/Image.h"
#include "tools/gen-textures/Pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <unistd.h>

namespace kelvarn::test {
namespace {

namespace fs = std::filesystem;
using tex::Image;

// One picture of the suite: how to make it, how to encode it to a file, and what the decoded
// texture must look like. The image is held as a function, so it is built when its own test runs.
struct Generated {
    std::string name;
    std::function<Image()> image;
    std::function<bool(const Image&, const std::string&, std::string&)> write;
    // Decides both the expected surface format and the expected top byte: the generator's alpha
    // when true, 255 when false.
    bool alpha;
    // Largest difference allowed in a channel, on the 0 to 255 scale; 0 demands identical bytes.
    int tolerance;
};

class GeneratedPicture : public testing::TestWithParam<Generated> {};

TEST_P(GeneratedPicture, DecodesToTheGeneratorsTexels) {
    const Generated& g = GetParam();
    const Image image = g.image();
    // The process id keeps test processes that run at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("kelvarn-d3dx-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / g.name;
    std::string error;
    ASSERT_TRUE(g.write(image, path.string(), error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    // The decoder reads from memory, so the file can go once its bytes are in the vector.
    fs::remove_all(dir);

    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(CreateOffscreenDevice(16, 16, 1, &device), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    // Zero sizes and an unknown format leave both to the picture, so the description checked below
    // reflects what the decoder found.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), 0, 0, 0,
                                                  0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, g.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    // Fatal, because the loops below index the locked texels by the image's size and would run
    // past a smaller texture.
    ASSERT_EQ(desc.Width, UINT(image.width()));
    ASSERT_EQ(desc.Height, UINT(image.height()));

    const std::vector<uint8_t> bytes = tex::ToBytes(image, 4);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Rows are found through the pitch, in bytes, since a locked row may be longer than width
        // times 4.
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(locked.pBits) + size_t(locked.Pitch) * y);
        for (int x = 0; x < image.width(); ++x) {
            const uint8_t* e = &bytes[(size_t(y) * image.width() + x) * 4];
            const uint32_t t = row[x];
            // A texel is the word 0xAARRGGBB while the expected bytes run R, G, B, A: 0x80102030
            // compares 0x10 with e[0] and 0x80 with e[3].
            const int diffs[4] = {int((t >> 16) & 255) - e[0], int((t >> 8) & 255) - e[1],
                                  int(t & 255) - e[2], int(t >> 24) - (g.alpha ? e[3] : 255)};
            for (int d : diffs) {
                worst = std::max(worst, std::abs(d));
            }
        }
    }
    texture->UnlockRect(0);
    EXPECT_LE(worst, g.tolerance);
    texture->Release();
    device->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Demo, GeneratedPicture,
    testing::Values(
        Generated{"Floor.bmp", [] { return tex::FloorStone(64); }, tex::WriteBmp24, false, 0},
        Generated{"Wall.png", [] { return tex::WallStone(64); },
                  [](const Image& i, const std::string& p, std::string& e) {
                      return tex::WritePng(i, false, p, e);
                  },
                  false, 0},
        Generated{"Mirror.png", [] { return tex::MirrorSurface(64); },
                  [](const Image& i, const std::string& p, std::string& e) {
                      return tex::WritePng(i, true, p, e);
                  },
                  true, 0},
        Generated{"Bronze.tga", [] { return tex::Bronze(64); }, tex::WriteTga, false, 0},
        Generated{"Marble.jpg", [] { return tex::Marble(64); },
                  [](const Image& i, const std::string& p, std::string& e) {
                      return tex::WriteJpeg(i, 92, p, e);
                  },
                  false, 24},
        Generated{"Eiche.bmp", [] { return tex::TitleCard(128, 64); }, tex::WriteBmp24, false, 0}),
    [](const testing::TestParamInfo<Generated>& info) {
        // Test names may hold only letters, digits and underscores, so Floor.bmp becomes
        // Floor_bmp. Each name needs a dot, as the result of find is used as an index unchecked.
        std::string n = info.param.name;
        n[n.find('.')] = '_';
        return n;
    });

} // namespace
} // namespace kelvarn::test
