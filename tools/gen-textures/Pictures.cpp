#include "tools/gen-textures/Pictures.h"

#include "tools/gen-textures/Font.h"
#include "tools/gen-textures/Noise.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kelvarn::tex {

namespace {

constexpr float kPi = 3.14159265f;

float Clamp01(float v) {
    return std::clamp(v, 0.f, 1.f);
}
// Needs a and b to differ, as it divides by b - a. Halfway gives 0.5, and the slope is flat at
// both ends.
float SmoothStep(float a, float b, float x) {
    float t = Clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// Distance in pixels from (x, y) to the nearest edge of the cell it lies in, for a grid of
// cells cw x ch with every second row shifted by `shift` pixels.
struct Cell {
    int col, row;
    float edge; // pixels to the nearest cell border
};

// The shifted x wraps at `size`, so a cell cut by the right border continues on the left; `size`
// should be a multiple of `cw`. With size 512, cells 256 x 128 and shift 128, pixel (400, 130) is
// in row 1, sx = 528 % 512 = 16, column 0, and its edge distance is min(16, 2) = 2.
Cell BondCell(int x, int y, int cw, int ch, int shift, int size) {
    int row = y / ch;
    int sx = (x + (row % 2) * shift) % size;
    int col = sx / cw;
    float ex = float(std::min(sx % cw, cw - 1 - sx % cw));
    float ey = float(std::min(y % ch, ch - 1 - y % ch));
    return {col, row, std::min(ex, ey)};
}

// A width x height picture, each pixel `shade(x, y, u, v)` with u = x / width and v = y / height.
template <class Shade> Image Paint(int width, int height, Shade shade) {
    Image img(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float u = float(x) / width, v = float(y) / height;
            img.at(x, y) = shade(x, y, u, v);
        }
    return img;
}

} // namespace

Image FloorStone(int size) {
    int cell = size / 2;
    return Paint(size, size, [&](int x, int y, float u, float v) {
        Cell c = BondCell(x, y, cell, cell, 0, size);
        float tone = HashUnit(uint32_t(c.col), uint32_t(c.row), 11);
        Rgba base = Mix(Hex(0xb9a88c), Hex(0x9c8f7e), tone);
        float grain = Fbm(u, v, 8, 5, 0.55f, 21);
        float fine = Fbm(u, v, 64, 2, 0.5f, 23);
        // The sine is zero along the vein lines, so one minus its size peaks there, and the power
        // of 18 thins the peak to a line. The whole factors 3 and 2 on u and v make the phase
        // advance by full turns across the tile, so veins meet at the borders.
        float vein = std::abs(std::sin((u * 3 + v * 2 + grain * 2.5f) * kPi * 2));
        vein = std::pow(1 - vein, 18.f) * 0.25f;
        Rgba col = base * (0.82f + 0.3f * grain + 0.08f * fine);
        col = Mix(col, Hex(0x6f6252), vein);
        // Grout and a worn bevel along the slab edges.
        float bevel = SmoothStep(0.f, 6.f, c.edge);
        col = col * (0.55f + 0.45f * bevel);
        // Edge distances are whole pixels, so this takes 0 and 1 on each side of a joint and makes
        // the grout four pixels wide.
        if (c.edge < 1.5f)
            col = Hex(0x3a342c) * (0.8f + 0.3f * fine);
        return col;
    });
}

Image WallStone(int size) {
    int cw = size / 2, ch = size / 4;
    return Paint(size, size, [&](int x, int y, float u, float v) {
        // Blocks are half the tile wide and a quarter high, with every second row shifted by half
        // a block. Four rows, an even number, let the bond continue where tiles stack.
        Cell c = BondCell(x, y, cw, ch, cw / 2, size);
        float tone = HashUnit(uint32_t(c.col), uint32_t(c.row), 31);
        Rgba base = Mix(Hex(0xa59a86), Hex(0x867b6c), tone);
        float rough = Fbm(u, v, 16, 5, 0.6f, 33);
        // Many cells across and few down stretch this noise into vertical marks.
        float chisel = FbmAniso(u, v, 64, 8, 2, 0.5f, 35);
        Rgba col = base * (0.75f + 0.35f * rough + 0.08f * chisel);
        float edge = SmoothStep(0.f, 7.f, c.edge);
        col = col * (0.6f + 0.4f * edge);
        if (c.edge < 2.f)
            col = Hex(0x4a443b) * (0.85f + 0.3f * rough);
        return col;
    });
}

Image Marble(int size) {
    return Paint(size, size, [](int, int, float u, float v) {
        float turb = Fbm(u, v, 4, 6, 0.55f, 41);
        float cloud = Fbm(u, v, 8, 4, 0.5f, 43);
        float s = std::sin((u * 2 + v * 1 + turb * 3.f) * kPi * 2);
        float vein = std::pow(1 - std::abs(s), 10.f);
        // The same vein method as above with a power of 40 instead of 10, which gives much finer
        // lines. The factors on u and v stay whole so that the tile still closes.
        float thin = std::pow(1 - std::abs(std::sin((u * 5 - v * 3 + turb * 5) * kPi * 2)), 40.f);
        Rgba col = Mix(Hex(0xefebe3), Hex(0xd8d4cc), cloud);
        col = Mix(col, Hex(0x6e736f), vein * 0.7f);
        col = Mix(col, Hex(0x8d8f86), thin * 0.5f);
        return col;
    });
}

Image Bronze(int size) {
    return Paint(size, size, [](int, int, float u, float v) {
        float brush = FbmAniso(u, v, 2, 64, 4, 0.6f, 51);
        float patina = Fbm(u, v, 4, 5, 0.55f, 53);
        Rgba col = Mix(Hex(0xa8752e), Hex(0xe8c070), brush);
        // Green appears only where the noise passes 0.62 and never covers more than 60 percent,
        // leaving the metal visible beneath.
        col = Mix(col, Hex(0x4f7b62), SmoothStep(0.62f, 0.8f, patina) * 0.6f);
        return col * (0.85f + 0.25f * brush);
    });
}

Image Basalt(int size) {
    return Paint(size, size, [](int x, int y, float u, float v) {
        float mottle = Fbm(u, v, 4, 5, 0.6f, 61);
        // Hashed per pixel without smoothing, so specks are single pixels: about 1.5 percent turn
        // light and 2 percent dark.
        float speck = HashUnit(uint32_t(x), uint32_t(y), 63);
        Rgba col = Mix(Hex(0x2c2f36), Hex(0x4b4f58), mottle);
        if (speck > 0.985f)
            col = Hex(0x9aa0aa);
        else if (speck < 0.02f)
            col = col * 0.6f;
        return col;
    });
}

Image Crystal(int size) {
    // Voronoi facets on a wrapping 6 x 6 grid of seeds.
    const int n = 6;
    return Paint(size, size, [&](int, int, float u01, float v01) {
        float u = u01 * n, v = v01 * n;
        float best = 1e9f, second = 1e9f;
        uint32_t bestId = 0;
        for (int gy = int(v) - 1; gy <= int(v) + 1; ++gy)
            for (int gx = int(u) - 1; gx <= int(u) + 1; ++gx) {
                // The hash uses the wrapped cell while the seed's position uses the unwrapped one,
                // so a facet crossing the border continues on the other side. Column -1 hashes as
                // 5 and column 6 as 0.
                uint32_t wx = uint32_t((gx + n) % n), wy = uint32_t((gy + n) % n);
                float px = float(gx) + HashUnit(wx, wy, 71);
                float py = float(gy) + HashUnit(wx, wy, 73);
                float d = std::hypot(u - px, v - py);
                if (d < best) {
                    // The former nearest seed becomes the second nearest; without this step the
                    // edge width below would be wrong.
                    second = best;
                    best = d;
                    bestId = wy * n + wx;
                } else if (d < second) {
                    second = d;
                }
            }
        float shade = HashUnit(bestId, 0, 75);
        // The two distances are equal on the border between facets, so their difference is 0 there
        // and the light line fades out by 0.08 of a cell.
        float edge = 1 - SmoothStep(0.f, 0.08f, second - best);
        Rgba col = Mix(Hex(0x2a6fb8), Hex(0x8ee8ff), shade);
        col = Mix(col, Hex(0xf0ffff), edge * 0.8f);
        return col;
    });
}

Image MirrorSurface(int size) {
    return Paint(size, size, [](int, int, float u, float v) {
        // Adding v slants the streaks. Across the full height this shifts the noise by exactly its
        // 2-cell period, so the picture still tiles.
        float streak = FbmAniso(u + v, v, 2, 16, 3, 0.5f, 81);
        float haze = Fbm(u, v, 4, 4, 0.5f, 83);
        Rgba col = Mix(Hex(0x8ea4b8), Hex(0xdde8f0), streak);
        // Mostly see-through: the reflection shows, the glaze tints it.
        col.a = 0.38f + 0.14f * haze + 0.08f * streak;
        return col;
    });
}

Image MirrorTint(int size) {
    return Paint(size, size, [](int, int, float u, float v) {
        float w = Fbm(u, v, 2, 3, 0.5f, 91);
        return Mix(Hex(0xe4ecff), Hex(0xffffff), w);
    });
}

Image Glow(int size) {
    float half = float(size) * 0.5f;
    return Paint(size, size, [&](int x, int y, float, float) {
        // Half a pixel is added to sample pixel centres, which keeps the glow symmetric: for size
        // 4, columns 1 and 2 land at -0.25 and 0.25.
        float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
        float r = std::hypot(dx, dy);
        float core = std::exp(-(r * r) / 0.02f);
        float halo = std::exp(-r * 3.2f) * 0.9f;
        float rays = (std::exp(-std::abs(dx) * 30) + std::exp(-std::abs(dy) * 30)) *
                     std::exp(-r * 2.5f) * 0.4f;
        // The fade reaches zero at radius 1, so the rays and halo end before the square's border
        // shows.
        float i = (core + halo + rays) * (1 - SmoothStep(0.75f, 1.0f, r));
        // The flare is blended as colour times colour: a low power keeps the falloff soft.
        float s = std::pow(Clamp01(i), 0.4f);
        return Rgba{s, s * 0.97f, s * 0.92f, 1};
    });
}

Image Spark(int size) {
    float half = float(size) * 0.5f;
    return Paint(size, size, [&](int x, int y, float, float) {
        float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
        float r = std::hypot(dx, dy);
        float core = std::exp(-(r * r) / 0.02f);
        // Only the halo needs the fade; the core has already dropped to practically nothing by
        // radius 0.7.
        float halo = std::exp(-r * 5.f) * 0.8f * (1 - SmoothStep(0.7f, 1.0f, r));
        Rgba col = Mix(Hex(0xff6a10) * halo, Hex(0xfff4c0), Clamp01(core));
        return col;
    });
}

namespace {

// Draws `text` with its top-left corner at (x0, y0), each dot `scale` pixels, colour by a
// vertical gradient from `top` to `bottom` with a darker shadow offset down-right.
void DrawText(Image& img, std::string_view text, int x0, int y0, int scale, Rgba top, Rgba bottom,
              int shadow) {
    // Shadows for the whole text are drawn in a first pass. In a single pass, the shadow of one
    // dot would darken the faces of neighbours already drawn.
    auto dots = [&](int pass) {
        for (size_t i = 0; i < text.size(); ++i)
            for (int gy = 0; gy < kGlyphHeight; ++gy)
                for (int gx = 0; gx < kGlyphWidth; ++gx) {
                    if (!GlyphDot(text[i], gx, gy))
                        continue;
                    // Each glyph advances six dots, five plus a blank: the third letter's column 1
                    // at scale 4 starts 13 * 4 = 52 pixels from x0.
                    int px = x0 + (int(i) * (kGlyphWidth + 1) + gx) * scale;
                    int py = y0 + gy * scale;
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx) {
                            if (pass == 0) {
                                img.blend(px + sx + shadow, py + sy + shadow, Hex(0x000000), 0.7f);
                                continue;
                            }
                            float t = float(gy * scale + sy) / float(kGlyphHeight * scale);
                            Rgba c = Mix(top, bottom, t);
                            // A bevel: lit top-left edge of every dot block.
                            if (scale >= 4 && (sx == 0 || sy == 0))
                                c = Mix(c, Hex(0xffffff), 0.35f);
                            // Applied after the highlight, so the top-right and bottom-left
                            // corners of a dot get both.
                            if (scale >= 4 && (sx == scale - 1 || sy == scale - 1))
                                c = c * 0.7f;
                            img.blend(px + sx, py + sy, c, 1.f);
                        }
                }
    };
    if (shadow > 0)
        dots(0);
    dots(1);
}

} // namespace

namespace {

// The title card's night sky: a violet gradient with mist, and stars in its upper part.
Rgba NightSky(int x, int y, float u, float v) {
    Rgba sky = Mix(Hex(0x0b0f2a), Hex(0x3b1d4a), v);
    float mist = Fbm(u, v, 4, 5, 0.55f, 101);
    sky = Mix(sky, Hex(0x5a4a78), SmoothStep(0.45f, 0.9f, mist) * 0.5f);
    float star = HashUnit(uint32_t(x), uint32_t(y), 103);
    if (star > 0.996f && v < 0.6f)
        sky = Mix(sky, Hex(0xffffff), (star - 0.996f) / 0.004f);
    return sky;
}

// A row of arches archW pixels apart from row `top` down: the hall in silhouette, the openings
// lit warm; the arches spring at row springY.
void DrawArcade(Image& img, int archW, int top, float springY) {
    for (int y = top; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            int local = x % archW;
            float cx = float(local) - archW * 0.5f;
            float r = archW * 0.36f;
            bool opening =
                std::abs(cx) < r && (float(y) > springY || std::hypot(cx, float(y) - springY) < r);
            if (!opening)
                img.at(x, y) = Hex(0x07060c);
            else
                img.at(x, y) = Mix(img.at(x, y), Hex(0xff9a40), 0.25f);
        }
}

const Rgba kTitleGold = Hex(0xffe39a), kTitleDeep = Hex(0xb8742a);

} // namespace

Image TitleCard(int width, int height) {
    Image img = Paint(width, height, NightSky);
    DrawArcade(img, width / 8, height * 3 / 4, height * 0.86f);
    std::string_view title = "KELVARN";
    int scale = width / 64;
    int tx = (width - TextDots(title) * scale) / 2;
    int ty = height / 5;
    DrawText(img, title, tx, ty, scale, kTitleGold, kTitleDeep, scale / 2);
    for (int x = tx; x < width - tx; ++x) {
        img.blend(x, ty + 8 * scale, Hex(0xffd080), 0.9f);
        img.blend(x, ty + 8 * scale + 1, Hex(0x805020), 0.9f);
    }
    std::string_view subtitle = "A REAL-TIME 3D ENGINE DEMO";
    int sub = std::max(1, scale / 3);
    DrawText(img, subtitle, (width - TextDots(subtitle) * sub) / 2, ty + 9 * scale + 4, sub,
             Hex(0xd8e4ff), Hex(0x8898c8), 1);
    return img;
}

Image AppIcon(int size) {
    Image img = Paint(size, size, NightSky);
    DrawArcade(img, std::max(3, size / 3), size * 4 / 5, size * 0.9f);
    // The title's first letter, as large as whole dots allow in three fifths of the height.
    int scale = std::max(1, size * 3 / 5 / kGlyphHeight);
    int x0 = (size - kGlyphWidth * scale) / 2;
    int y0 = std::max(0, (size * 4 / 5 - kGlyphHeight * scale) / 2);
    DrawText(img, "K", x0, y0, scale, kTitleGold, kTitleDeep, std::max(1, scale / 2));
    // A rounded square, its rim antialiased by the distance of each pixel centre from it.
    float half = float(size) * 0.5f, radius = float(size) * 0.18f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = std::max(0.f, std::abs(float(x) + 0.5f - half) - (half - radius));
            float dy = std::max(0.f, std::abs(float(y) + 0.5f - half) - (half - radius));
            img.at(x, y).a = Clamp01(radius - std::hypot(dx, dy) + 0.5f);
        }
    return img;
}

std::vector<uint8_t> WoodIndices(int size) {
    std::vector<uint8_t> out(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float u = float(x) / size, v = float(y) / size;
            float warp = Fbm(u, v, 2, 4, 0.5f, 111);
            float grain = FbmAniso(u, v, 4, 64, 3, 0.5f, 113);
            // Rings run along the board (the u axis): 9 rings across, bent by the warp.
            float ring = v * 9 + warp * 2.5f;
            // Keeps the fraction within a ring. The 9 is whole, so the rings at the bottom meet
            // those at the top.
            ring -= std::floor(ring);
            // Rises quickly over the first 15 percent of a ring and falls slowly from 55 percent.
            // It is zero at both ends, so there is no jump where one ring starts after another.
            float dark =
                std::pow(SmoothStep(0.f, 0.15f, ring) * (1 - SmoothStep(0.55f, 1.f, ring)), 0.7f);
            // The weights add up to 1, so the value stays in range. A larger `dark` raises the
            // index, which WoodPalette maps to a lighter brown.
            float value = 0.15f + 0.6f * dark + 0.25f * grain;
            out[size_t(y) * size + x] = uint8_t(std::lround(Clamp01(value) * 255));
        }
    return out;
}

// Joins two ramps at the middle brown, so neighbouring indices have neighbouring colours. Index 51
// gives t = 0.2, which is 40 percent of the way from dark to mid.
Palette WoodPalette() {
    Palette p;
    Rgba dark = Hex(0x2e1a0c), mid = Hex(0x6b4123), light = Hex(0xb07a48);
    for (int i = 0; i < 256; ++i) {
        float t = float(i) / 255.f;
        Rgba c = t < 0.5f ? Mix(dark, mid, t * 2) : Mix(mid, light, (t - 0.5f) * 2);
        p.rgb[i] = {uint8_t(std::lround(c.r * 255)), uint8_t(std::lround(c.g * 255)),
                    uint8_t(std::lround(c.b * 255))};
    }
    return p;
}

} // namespace kelvarn::tex
