// The glyphs of one font request as a font renderer makes them, before they are packed into an
// atlas: FreeType with fontconfig on the desktop (FontFreeType.cpp), stb_truetype with the
// Liberation fonts the page ships in a browser (FontStb.cpp).
#pragma once

#include "platform/d3dx/FontAtlas.h"

#include <array>
#include <string>
#include <vector>

namespace kelvarn::d3dx {

struct RenderedFont {
    std::string file;
    std::string family;
    int emPixels = 0;
    int ascent = 0;
    int descent = 0;
    std::array<GlyphInfo, 256> glyphs{};          // atlas positions not yet set
    std::array<std::vector<uint8_t>, 256> pixels; // width x height coverage of each glyph
};

// Renders the ANSI characters 32 to 255 of the font that best matches the request.
// D3DXERR_INVALIDDATA when no font file can be found or read.
HRESULT RenderFont(const LOGFONTA& request, RenderedFont& out);

// The em size in pixels of a LOGFONT height: a negative height is the em size, a positive one
// the whole cell (ascent plus descent), 0 the default.
int EmPixels(LONG height, double unitsPerEm, double ascentUnits, double descentUnits);

} // namespace kelvarn::d3dx
