#include "tools/gen-textures/Image.h"

#include "tools/fileio/FileIo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <stb_image_write.h>

namespace kelvarn::tex {

// `t` is not clamped here, so values outside 0..1 extrapolate; alpha is mixed along with the
// colour.
Rgba Mix(Rgba x, Rgba y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

// Reads 0xRRGGBB and scales without any gamma step: 0xff8000 becomes 1, 0.502, 0 with alpha 1.
Rgba Hex(uint32_t rgb) {
    return {float((rgb >> 16) & 255) / 255.f, float((rgb >> 8) & 255) / 255.f,
            float(rgb & 255) / 255.f, 1.f};
}

const Rgba& Image::wrapped(int x, int y) const {
    // The remainder of a negative number is negative in C++, hence the second step: for width 8,
    // -1 gives -1, then 7. The last remainder brings coordinates that were already in range back
    // down.
    x = ((x % w_) + w_) % w_;
    y = ((y % h_) + h_) % h_;
    return at(x, y);
}

void Image::blend(int x, int y, Rgba c, float t) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_)
        return;
    Rgba& p = at(x, y);
    // The old alpha is put back after the mix, so stamping changes colour only. Pixels outside the
    // picture were dropped above, which lets callers draw over the border.
    float a = p.a;
    p = Mix(p, c, std::clamp(t, 0.f, 1.f));
    p.a = a;
}

// Clamping comes before the conversion, because a value above 1 would otherwise wrap round to a
// dark byte. 0.5 becomes 128.
static uint8_t Quantise(float v) {
    return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

std::vector<uint8_t> ToBytes(const Image& img, int channels) {
    std::vector<uint8_t> out;
    out.reserve(size_t(img.width()) * img.height() * channels);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const Rgba& p = img.at(x, y);
            out.push_back(Quantise(p.r));
            out.push_back(Quantise(p.g));
            out.push_back(Quantise(p.b));
            if (channels == 4)
                out.push_back(Quantise(p.a));
        }
    return out;
}

namespace {

// BMP fields are little-endian, so the low byte goes first and Put32 writes its low half first.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// File header and BITMAPINFOHEADER; rows are stored bottom-up, each padded to 4 bytes.
std::vector<uint8_t> BmpHeader(int width, int height, int bits, uint32_t paletteSize) {
    // Rounds the row size up to a multiple of 4: 5 pixels at 24 bits are 15 bytes, stored as 16.
    // The padding in the writers must agree with this.
    uint32_t stride = (uint32_t(width) * bits / 8 + 3) & ~3u;
    // Pixel data starts at byte 54 without a palette and at 1078 with 256 entries of 4 bytes.
    uint32_t offset = 14 + 40 + paletteSize * 4;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, offset + stride * height);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, uint32_t(width));
    // A positive height declares bottom-up rows, which is why the writers loop from the last row
    // to the first.
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, uint32_t(bits));
    Put32(b, 0); // BI_RGB
    Put32(b, stride * height);
    Put32(b, 2835); // 72 dpi
    Put32(b, 2835);
    Put32(b, paletteSize);
    Put32(b, 0);
    return b;
}

bool WriteAll(const std::vector<uint8_t>& bytes, const std::string& path, std::string& error) {
    return fileio::WriteWholeFile(path, bytes, error);
}

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// An stb encoder's output, gathered in memory and then written through the checked writer.
template <class Encode>
bool WriteEncoded(const std::string& path, std::string& error, Encode encode) {
    std::vector<uint8_t> file;
    if (!encode(&Append, &file)) {
        error = path + ": the picture cannot be encoded";
        return false;
    }
    return WriteAll(file, path, error);
}

} // namespace

bool WriteBmp24(const Image& img, const std::string& path, std::string& error) {
    std::vector<uint8_t> b = BmpHeader(img.width(), img.height(), 24, 0);
    // The outer remainder turns a pad of 4 into 0 for rows that already end on a boundary.
    size_t pad = (4 - (size_t(img.width()) * 3) % 4) % 4;
    for (int y = img.height() - 1; y >= 0; --y) {
        for (int x = 0; x < img.width(); ++x) {
            const Rgba& p = img.at(x, y);
            b.push_back(Quantise(p.b));
            b.push_back(Quantise(p.g));
            b.push_back(Quantise(p.r));
        }
        b.insert(b.end(), pad, 0);
    }
    return WriteAll(b, path, error);
}

bool WriteBmp8(int width, int height, const std::vector<uint8_t>& index, const Palette& palette,
               const std::string& path, std::string& error) {
    // The row copies below use iterators into `index`, so its size must match before any are
    // formed.
    if (index.size() != size_t(width) * height) {
        error = "palette index count does not match the picture size";
        return false;
    }
    std::vector<uint8_t> b = BmpHeader(width, height, 8, 256);
    // Palette entries are stored blue, green, red and a reserved zero byte.
    for (const auto& c : palette.rgb) {
        b.push_back(c[2]);
        b.push_back(c[1]);
        b.push_back(c[0]);
        b.push_back(0);
    }
    size_t pad = (4 - size_t(width) % 4) % 4;
    for (int y = height - 1; y >= 0; --y) {
        b.insert(b.end(), index.begin() + ptrdiff_t(y) * width,
                 index.begin() + ptrdiff_t(y + 1) * width);
        b.insert(b.end(), pad, 0);
    }
    return WriteAll(b, path, error);
}

bool WritePng(const Image& img, bool withAlpha, const std::string& path, std::string& error) {
    int channels = withAlpha ? 4 : 3;
    std::vector<uint8_t> bytes = ToBytes(img, channels);
    return WriteEncoded(path, error, [&](stbi_write_func* f, void* c) {
        return stbi_write_png_to_func(f, c, img.width(), img.height(), channels, bytes.data(),
                                      img.width() * channels);
    });
}

bool WriteJpeg(const Image& img, int quality, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes = ToBytes(img, 3);
    return WriteEncoded(path, error, [&](stbi_write_func* f, void* c) {
        return stbi_write_jpg_to_func(f, c, img.width(), img.height(), 3, bytes.data(), quality);
    });
}

bool WriteTga(const Image& img, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes = ToBytes(img, 3);
    return WriteEncoded(path, error, [&](stbi_write_func* f, void* c) {
        return stbi_write_tga_to_func(f, c, img.width(), img.height(), 3, bytes.data());
    });
}

} // namespace kelvarn::tex
