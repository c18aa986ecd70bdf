// The glyphs of one font request, rendered once: the font renderer (FontRaster.h) renders the ANSI
// characters 32 to 255, they are packed into one coverage atlas, and the metrics the layout
// needs are kept beside it.
#pragma once

#include "platform/win32/wintypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarn::d3dx {

struct GlyphInfo {
    int advance = 0; // pen advance in pixels
    int left = 0;    // from the pen to the bitmap's left column
    int top = 0;     // from the baseline up to the bitmap's top row
    int width = 0;   // bitmap size; 0 for an empty glyph (space)
    int height = 0;
    int atlasX = 0; // bitmap position in the atlas
    int atlasY = 0;
};

struct FontAtlas {
    std::string file;   // the font file the renderer chose
    std::string family; // its family name
    int emPixels = 0;   // the character height
    int ascent = 0;     // baseline below a row's top
    int descent = 0;    // row bottom below the baseline
    int rowHeight() const { return ascent + descent; }
    std::array<GlyphInfo, 256> glyphs{}; // by ANSI byte; control characters stay empty
    uint32_t width = 0;                  // atlas size in texels
    uint32_t height = 0;
    std::vector<uint8_t> coverage; // width x height, 0 = transparent, 255 = full ink
};

constexpr int kMaxFontPixels = 256;
constexpr int kDefaultFontPixels = 16;

// The Unicode character of an ANSI (code page 1252) byte; 0 for a byte it leaves undefined.
uint32_t AnsiToUnicode(uint8_t c);

// S_OK, D3DERR_INVALIDCALL for a height beyond kMaxFontPixels, D3DXERR_INVALIDDATA when no font
// file can be found or opened.
HRESULT BuildFontAtlas(const LOGFONTA& request, FontAtlas& atlas);

} // namespace kelvarn::d3dx
