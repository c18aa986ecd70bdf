#include "platform/d3dx/TextLayout.h"

#include "platform/d3dx/d3dx8core.h"

#include <string_view>

namespace kelvarn::d3dx {

namespace {

std::vector<std::string_view> splitRows(std::string_view text, bool singleLine) {
    std::vector<std::string_view> rows;
    if (text.empty()) {
        return rows;
    }
    if (singleLine) {
        rows.push_back(text);
        return rows;
    }
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            rows.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // What follows the last break is a row too, even when empty: "a\n" is two rows.
    rows.push_back(text.substr(start));
    return rows;
}

int rowAdvance(const FontAtlas& atlas, std::string_view row) {
    int width = 0;
    for (char c : row) {
        width += atlas.glyphs[uint8_t(c)].advance;
    }
    return width;
}

} // namespace

TextLayout LayoutText(const FontAtlas& atlas, const char* text, size_t length, const RECT& rect,
                      DWORD format) {
    TextLayout layout;
    const std::vector<std::string_view> rows =
        splitRows(std::string_view(text, length), (format & DT_SINGLELINE) != 0);
    const int rowHeight = atlas.rowHeight();
    layout.rows = int(rows.size());
    layout.height = layout.rows * rowHeight;
    int top = rect.top;
    if (format & DT_BOTTOM) {
        top = rect.bottom - layout.height;
    } else if (format & DT_VCENTER) {
        top = rect.top + (rect.bottom - rect.top - layout.height) / 2;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const int width = rowAdvance(atlas, rows[r]);
        layout.width = std::max(layout.width, width);
        int pen = rect.left;
        if (format & DT_RIGHT) {
            pen = rect.right - width;
        } else if (format & DT_CENTER) {
            pen = rect.left + (rect.right - rect.left - width) / 2;
        }
        const int baseline = top + int(r) * rowHeight + atlas.ascent;
        for (char c : rows[r]) {
            const GlyphInfo& g = atlas.glyphs[uint8_t(c)];
            if (g.width > 0) {
                layout.glyphs.push_back({pen + g.left, baseline - g.top, uint8_t(c)});
            }
            pen += g.advance;
        }
    }
    return layout;
}

} // namespace kelvarn::d3dx
