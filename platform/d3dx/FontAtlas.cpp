#include "platform/d3dx/FontAtlas.h"

#include "platform/d3d8/d3d8types.h"
#include "platform/d3dx/FontRaster.h"
#include "platform/d3dx/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvarn::d3dx {

namespace {

// Code page 1252 from 0x80 to 0x9F; the rest of the page matches Latin-1.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Rounds up: 65 gives 128, 64 stays 64, and 0 gives 1. The argument must not exceed 2^31, the
// largest power p can hold.
uint32_t nextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v) {
        p <<= 1;
    }
    return p;
}

} // namespace

int EmPixels(LONG height, double unitsPerEm, double ascentUnits, double descentUnits) {
    // A negative height is the em size; a positive one the whole cell, ascent plus descent.
    if (height < 0) {
        return int(-height);
    }
    if (height > 0) {
        return std::max(1, int(std::lround(height * unitsPerEm / (ascentUnits + descentUnits))));
    }
    return kDefaultFontPixels;
}

// For example 0x80 gives 0x20AC and 0x81 gives 0, which BuildFontAtlas takes as no glyph; bytes
// outside 0x80 to 0x9F are returned unchanged.
uint32_t AnsiToUnicode(uint8_t c) {
    if (c >= 0x80 && c < 0xA0) {
        return kWindows1252High[c - 0x80];
    }
    return c;
}

HRESULT BuildFontAtlas(const LOGFONTA& request, FontAtlas& atlas) {
    atlas = FontAtlas{};
    const int64_t requested = request.lfHeight;
    if (requested > kMaxFontPixels || requested < -kMaxFontPixels) {
        return D3DERR_INVALIDCALL;
    }
    RenderedFont rendered;
    if (HRESULT hr = RenderFont(request, rendered); FAILED(hr)) {
        return hr;
    }
    atlas.file = rendered.file;
    atlas.family = rendered.family;
    atlas.emPixels = rendered.emPixels;
    atlas.ascent = rendered.ascent;
    atlas.descent = rendered.descent;
    uint64_t area = 0;
    for (int c = 32; c < 256; ++c) {
        atlas.glyphs[c] = rendered.glyphs[c];
        const GlyphInfo& g = atlas.glyphs[c];
        if (g.width > 0) {
            area += uint64_t(g.width + 1) * (g.height + 1);
        }
    }

    // Pack the glyphs on shelves of an atlas wide enough for all.
    uint32_t widest = 0;
    for (const GlyphInfo& g : atlas.glyphs) {
        widest = std::max<uint32_t>(widest, uint32_t(g.width));
    }
    atlas.width = std::max<uint32_t>({64u, nextPowerOfTwo(widest + 2),
                                      nextPowerOfTwo(uint32_t(std::sqrt(double(area)) * 1.25))});
    uint32_t x = 1, y = 1, shelf = 0;
    for (int c = 32; c < 256; ++c) {
        GlyphInfo& g = atlas.glyphs[c];
        if (g.width == 0) {
            continue;
        }
        if (x + g.width + 1 > atlas.width) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        g.atlasX = int(x);
        g.atlasY = int(y);
        x += g.width + 1;
        shelf = std::max<uint32_t>(shelf, g.height);
    }
    atlas.height = nextPowerOfTwo(y + shelf + 1);
    if (atlas.width > kMaxPictureSide || atlas.height > kMaxPictureSide) {
        return D3DERR_INVALIDCALL;
    }
    atlas.coverage.assign(size_t(atlas.width) * atlas.height, 0);
    for (int c = 32; c < 256; ++c) {
        const GlyphInfo& g = atlas.glyphs[c];
        for (int gy = 0; gy < g.height; ++gy) {
            std::memcpy(&atlas.coverage[size_t(g.atlasY + gy) * atlas.width + g.atlasX],
                        &rendered.pixels[c][size_t(gy) * g.width], size_t(g.width));
        }
    }
    return S_OK;
}

} // namespace kelvarn::d3dx
