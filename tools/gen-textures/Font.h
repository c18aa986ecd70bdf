// A small 5 x 7 bitmap font for the title card: capitals, digits and a little punctuation.
// Characters it lacks draw as blanks.
#pragma once

#include <string_view>

namespace kelvarn::tex {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// True when the dot at column x (0..4), row y (0..6, top first) of `c` is set.
bool GlyphDot(char c, int x, int y);
// Width in dots of `text` with one blank column between glyphs.
int TextDots(std::string_view text);

} // namespace kelvarn::tex
