// Places the glyphs of a DrawTextA string: rows split at line feeds, each row aligned in the
// rectangle, the block placed vertically.
#pragma once

#include "platform/d3dx/FontAtlas.h"

#include <cstddef>
#include <vector>

namespace kelvarn::d3dx {

struct PlacedGlyph {
    int x; // the glyph bitmap's top-left pixel on screen
    int y;
    uint8_t character;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs; // glyphs with ink only
    int rows = 0;
    int width = 0;  // the widest row's advance
    int height = 0; // rows x row height
};

// Fills layout, reusing its storage, so drawing text every frame allocates nothing.
void LayoutText(const FontAtlas& atlas, const char* text, size_t length, const RECT& rect,
                DWORD format, TextLayout& layout);

} // namespace kelvarn::d3dx
