/*
 * Builds complete picture files in memory, so the tests need no stored images and know each
 * expected texel. PictureTexel is the one source of colour for BMP, PNG and TGA, while the JPEG
 * and the flat PNG use plain colours of their own. The stb writers hand their output to append,
 * which collects it in the Bytes passed as context. Their compression level and run-length switch
 * are globals of this file's copy of the library, so a value set by one maker stays until it is
 * set again.
 */
#include "tests/d3dx/PictureFiles.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace kelvarn::test {

namespace {

// Writes the low 16 bits, low byte first, whatever the byte order of the machine; higher bits are
// dropped.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// The callback for stb_image_write. A file may arrive in several pieces, so each one is added
// behind the last, and context must point to a Bytes that outlives the write.
void append(void* context, void* data, int size) {
    Bytes& out = *static_cast<Bytes*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

// Interleaved R, G, B[, A] bytes for stb_image_write.
std::vector<uint8_t> rgbaBytes(bool withAlpha) {
    std::vector<uint8_t> out;
    // A texel is 0xAARRGGBB, so red is taken from bits 16 to 23 first and alpha, the top byte,
    // goes last.
    for (uint32_t t : PictureTexels(withAlpha)) {
        out.push_back(uint8_t(t >> 16));
        out.push_back(uint8_t(t >> 8));
        out.push_back(uint8_t(t));
        if (withAlpha) {
            out.push_back(uint8_t(t >> 24));
        }
    }
    return out;
}

} // namespace

// Each channel must stay within 0 to 255 or it would spill into its neighbour. Over 5 x 3 texels
// red reaches 170, green 140, and alpha falls to 35; a larger picture needs other factors. Texel
// (1, 2) with alpha has r 50, g 140, b 219 and a 185, giving 0xB9328CDB.
uint32_t PictureTexel(int x, int y, bool withAlpha) {
    const uint32_t r = 40 * x + 10, g = 60 * y + 20, b = (x * 37 + y * 91) & 255;
    const uint32_t a = withAlpha ? 255 - 50 * x - 10 * y : 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Row-major, so texel (x, y) is at y * kPictureWidth + x.
std::vector<uint32_t> PictureTexels(bool withAlpha) {
    std::vector<uint32_t> out;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            out.push_back(PictureTexel(x, y, withAlpha));
        }
    }
    return out;
}

Bytes MakeBmp(BmpKind kind, bool topDown) {
    const int bpp = kind == BmpKind::Palette8 ? 8 : kind == BmpKind::Rgb24 ? 24 : 32;
    const bool v5 = kind == BmpKind::Alpha32;
    const uint32_t infoSize = v5 ? 124 : 40;
    const uint32_t paletteSize = kind == BmpKind::Palette8 ? 256 * 4 : 0;
    // Rows are rounded up to whole 32-bit words: five texels take 8 bytes at 8 bits, 16 at 24 bits
    // and 20 at 32 bits.
    const uint32_t rowBytes = ((kPictureWidth * bpp + 31) / 32) * 4;
    // The pixels start at 54 for the plain kinds, 1078 with the palette and 138 with the longer
    // header.
    const uint32_t offset = 14 + infoSize + paletteSize;
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + rowBytes * kPictureHeight);
    put32(b, 0);
    put32(b, offset);
    put32(b, infoSize);
    put32(b, kPictureWidth);
    put32(b, uint32_t(topDown ? -kPictureHeight : kPictureHeight));
    put16(b, 1);
    put16(b, bpp);
    put32(b, v5 ? 3 : 0); // BI_BITFIELDS for the V5 header, else BI_RGB
    put32(b, rowBytes * kPictureHeight);
    put32(b, 2835);
    put32(b, 2835);
    // Zero colours used stands for the full table, 256 entries at 8 bits.
    put32(b, 0);
    put32(b, 0);
    if (v5) {
        // The masks for red, green, blue and alpha, in that order. The alpha mask is what makes
        // the fourth byte of a texel count.
        put32(b, 0x00FF0000);
        put32(b, 0x0000FF00);
        put32(b, 0x000000FF);
        put32(b, 0xFF000000);
        // The header declares 124 bytes, so its remaining fields are filled with zeros up to the
        // pixel offset.
        while (b.size() < 14 + infoSize) {
            b.push_back(0);
        }
    }
    if (kind == BmpKind::Palette8) {
        // Entry i holds texel i of the picture (row-major from the top), the rest stay unused.
        for (int i = 0; i < 256; ++i) {
            const uint32_t t = i < kPictureWidth * kPictureHeight
                                   ? PictureTexel(i % kPictureWidth, i / kPictureWidth, false)
                                   : 0;
            // The fourth byte of a palette entry is reserved and written as 0; a decoder must not
            // take it for alpha.
            put32(b, t & 0x00FFFFFF);
        }
    }
    for (int row = 0; row < kPictureHeight; ++row) {
        // Bottom-up files store the last row first, so row 0 of the file is y = 2.
        const int y = topDown ? row : kPictureHeight - 1 - row;
        const size_t start = b.size();
        for (int x = 0; x < kPictureWidth; ++x) {
            const uint32_t t = PictureTexel(x, y, kind == BmpKind::Alpha32);
            if (kind == BmpKind::Palette8) {
                // The palette is laid out in picture order, so the index is the texel's own
                // position, 0 to 14, whichever way the rows are stored.
                b.push_back(uint8_t(y * kPictureWidth + x));
                continue;
            }
            // The low byte of a texel is blue, which yields the B, G, R order of BMP.
            b.push_back(uint8_t(t));
            b.push_back(uint8_t(t >> 8));
            b.push_back(uint8_t(t >> 16));
            if (bpp == 32) {
                // BI_RGB leaves the fourth byte unused: junk there must not become alpha.
                b.push_back(kind == BmpKind::Alpha32 ? uint8_t(t >> 24) : uint8_t(0x5A));
            }
        }
        // The padding is not zero, so a decoder that read it as texels or lost the row's alignment
        // would give visibly wrong colours.
        while (b.size() - start < rowBytes) {
            b.push_back(0xEE);
        }
    }
    return b;
}

Bytes MakePng(bool withAlpha) {
    Bytes out;
    const std::vector<uint8_t> pixels = rgbaBytes(withAlpha);
    const int comp = withAlpha ? 4 : 3;
    stbi_write_png_to_func(append, &out, kPictureWidth, kPictureHeight, comp, pixels.data(),
                           kPictureWidth * comp);
    return out;
}

// The colour changes at half the width, which has to be a multiple of 8 for the edge to fall
// between blocks: 16 for a width of 32, 8 for a width of 16.
Bytes MakeJpeg(int width, int height) {
    // Flat 8 x 8 blocks of colour survive JPEG compression nearly unchanged.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            pixels.push_back(left ? 200 : 30);
            pixels.push_back(left ? 40 : 180);
            pixels.push_back(left ? 60 : 90);
        }
    }
    Bytes out;
    stbi_write_jpg_to_func(append, &out, width, height, 3, pixels.data(), 100);
    return out;
}

Bytes MakeFlatPng(int width, int height) {
    // The cast makes the product size_t, so a large picture does not overflow int.
    const std::vector<uint8_t> pixels(size_t(width) * height * 3, 0x80);
    Bytes out;
    stbi_write_png_compression_level = 9;
    stbi_write_png_to_func(append, &out, width, height, 3, pixels.data(), width * 3);
    return out;
}

Bytes MakeTga(bool withAlpha, bool rle) {
    Bytes out;
    const std::vector<uint8_t> pixels = rgbaBytes(withAlpha);
    const int comp = withAlpha ? 4 : 3;
    // Set on each call, because the switch is global and would otherwise keep the value of the
    // previous call.
    stbi_write_tga_with_rle = rle ? 1 : 0;
    stbi_write_tga_to_func(append, &out, kPictureWidth, kPictureHeight, comp, pixels.data());
    return out;
}

} // namespace kelvarn::test
