// Picture files made in the test, for the decoding tables: BMP written here byte by byte, PNG,
// JPEG and TGA through stb_image_write, from one small picture with distinct texels.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvarn::test {

using Bytes = std::vector<uint8_t>;

// 5 x 3 texels (an odd width, so BMP rows need padding), 0xAARRGGBB, rows top to bottom.
constexpr int kPictureWidth = 5;
constexpr int kPictureHeight = 3;
uint32_t PictureTexel(int x, int y, bool withAlpha);
std::vector<uint32_t> PictureTexels(bool withAlpha);

enum class BmpKind { Palette8, Rgb24, Rgb32, Alpha32 };
Bytes MakeBmp(BmpKind kind, bool topDown);
Bytes MakePng(bool withAlpha);
Bytes MakeJpeg(int width, int height);
Bytes MakeTga(bool withAlpha, bool rle);
// One colour all over: deflate packs it about as tightly as it can pack anything.
Bytes MakeFlatPng(int width, int height);

} // namespace kelvarn::test
