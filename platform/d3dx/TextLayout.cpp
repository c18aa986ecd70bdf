/*
 * Turns a string into glyph positions in a rectangle, without drawing or clipping. LayoutText
 * walks the rows twice through forEachRow: the first pass counts them, because bottom and centred
 * placement need the block's height before a glyph can be placed, and the second measures, aligns
 * and places row by row. Both passes must split the text alike, or the height would not match the
 * rows.
 */
#include "platform/d3dx/TextLayout.h"

#include "platform/d3dx/d3dx8core.h"

#include <algorithm>
#include <string_view>

namespace kelvarn::d3dx {

namespace {

// Calls visit(row) for each row of the text: rows end at a line feed, a carriage return or the
// pair CR LF. What follows the last break is a row too, even when empty: "a\n" is two rows.
template <typename Visit> void forEachRow(std::string_view text, bool singleLine, Visit&& visit) {
    if (text.empty()) {
        return;
    }
    if (singleLine) {
        visit(text);
        return;
    }
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            visit(text.substr(start, i - start));
            // Steps over the LF of a CR LF pair so that it is not taken for a second break:
            // "a\r\nb" gives two rows, not three.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    visit(text.substr(start));
}

int rowAdvance(const FontAtlas& atlas, std::string_view row) {
    int width = 0;
    for (char c : row) {
        // The cast keeps characters above 127 from becoming negative indexes where char is signed.
        width += atlas.glyphs[uint8_t(c)].advance;
    }
    return width;
}

} // namespace

void LayoutText(const FontAtlas& atlas, const char* text, size_t length, const RECT& rect,
                DWORD format, TextLayout& layout) {
    layout.glyphs.clear();
    layout.rows = 0;
    layout.width = 0;
    const std::string_view all(text, length);
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    forEachRow(all, singleLine, [&](std::string_view) { ++layout.rows; });
    const int rowHeight = atlas.rowHeight();
    layout.height = layout.rows * rowHeight;
    int top = rect.top;
    if (format & DT_BOTTOM) {
        top = rect.bottom - layout.height;
    } else if (format & DT_VCENTER) {
        top = rect.top + (rect.bottom - rect.top - layout.height) / 2;
    }
    int row = 0;
    forEachRow(all, singleLine, [&](std::string_view text) {
        const int width = rowAdvance(atlas, text);
        layout.width = std::max(layout.width, width);
        int pen = rect.left;
        if (format & DT_RIGHT) {
            pen = rect.right - width;
        } else if (format & DT_CENTER) {
            // A row wider than the rectangle gets a negative offset and sticks out on both sides.
            pen = rect.left + (rect.right - rect.left - width) / 2;
        }
        const int baseline = top + row * rowHeight + atlas.ascent;
        for (char c : text) {
            const GlyphInfo& g = atlas.glyphs[uint8_t(c)];
            if (g.width > 0) {
                layout.glyphs.push_back({pen + g.left, baseline - g.top, uint8_t(c)});
            }
            // The pen moves for glyphs without ink too, so a space still takes up its width.
            pen += g.advance;
        }
        ++row;
    });
}

} // namespace kelvarn::d3dx
