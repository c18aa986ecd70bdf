// Pictures in memory and their files.
//
// An Image is a grid of linear RGBA floats in 0..1, row 0 at the top. The writers quantise to
// bytes: BMP (24-bit, or 8-bit palettised with a palette the caller gives), PNG, JPEG and TGA
// through stb_image_write. Every writer returns false with a short reason in `error`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarn::tex {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

inline Rgba operator*(Rgba c, float s) {
    return {c.r * s, c.g * s, c.b * s, c.a};
}
inline Rgba operator+(Rgba x, Rgba y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a};
}
Rgba Mix(Rgba x, Rgba y, float t);
Rgba Hex(uint32_t rgb);

class Image {
public:
    Image(int width, int height) : w_(width), h_(height), px_(size_t(width) * height) {}
    int width() const { return w_; }
    int height() const { return h_; }
    Rgba& at(int x, int y) { return px_[size_t(y) * w_ + x]; }
    const Rgba& at(int x, int y) const { return px_[size_t(y) * w_ + x]; }
    // Wraps the coordinates, for tileable filters.
    const Rgba& wrapped(int x, int y) const;
    // Adds `c` weighted by `t` (0..1): alpha blend of a coloured stamp.
    void blend(int x, int y, Rgba c, float t);

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

struct Palette {
    std::array<std::array<uint8_t, 3>, 256> rgb{};
};

bool WriteBmp24(const Image& img, const std::string& path, std::string& error);
// `index` holds one palette index per pixel, row 0 at the top.
bool WriteBmp8(int width, int height, const std::vector<uint8_t>& index, const Palette& palette,
               const std::string& path, std::string& error);
bool WritePng(const Image& img, bool withAlpha, const std::string& path, std::string& error);
bool WriteJpeg(const Image& img, int quality, const std::string& path, std::string& error);
bool WriteTga(const Image& img, const std::string& path, std::string& error);

// Bytes of a picture, top row first: 3 (RGB) or 4 (RGBA) per pixel.
std::vector<uint8_t> ToBytes(const Image& img, int channels);

} // namespace kelvarn::tex
