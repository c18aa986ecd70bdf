// The web flavour's glyphs (stb_truetype with the Liberation fonts) against the desktop's
// (FreeType through fontconfig) for the two fonts the engine asks for: the same metrics, the
// same advances, and glyph boxes and coverage close enough that text lands on the same pixels.
#include "platform/d3dx/FontStb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvarn::test {
namespace {

using d3dx::RenderedFont;

const std::string kLiberation = "/usr/share/fonts/truetype/liberation";

LOGFONTA request(const char* face, LONG height) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return lf;
}

struct Case {
    const char* face;
    LONG height;
    const char* file; // the Liberation file both renderers must pick
};

class FontStb : public testing::TestWithParam<Case> {};

TEST_P(FontStb, GlyphsLandOnTheDesktopsPixels) {
    const Case& c = GetParam();
    RenderedFont desktop, web;
    ASSERT_EQ(d3dx::RenderFont(request(c.face, c.height), desktop), S_OK);
    ASSERT_EQ(d3dx::RenderFontStb(request(c.face, c.height), kLiberation, web), S_OK);
    EXPECT_NE(web.file.find(c.file), std::string::npos) << web.file;
    EXPECT_NE(desktop.file.find(c.file), std::string::npos) << desktop.file;
    EXPECT_EQ(web.emPixels, desktop.emPixels);
    EXPECT_EQ(web.ascent, desktop.ascent);
    EXPECT_EQ(web.descent, desktop.descent);

    long sameAdvance = 0, glyphs = 0, difference = 0, ink = 0;
    for (int ch = 33; ch < 127; ++ch) {
        const auto& d = desktop.glyphs[ch];
        const auto& w = web.glyphs[ch];
        ++glyphs;
        sameAdvance += d.advance == w.advance;
        EXPECT_LE(std::abs(d.advance - w.advance), 1) << "'" << char(ch) << "'";
        EXPECT_LE(std::abs(d.left - w.left), 1) << "'" << char(ch) << "'";
        EXPECT_LE(std::abs(d.top - w.top), 1) << "'" << char(ch) << "'";
        EXPECT_LE(std::abs(d.width - w.width), 2) << "'" << char(ch) << "'";
        EXPECT_LE(std::abs(d.height - w.height), 2) << "'" << char(ch) << "'";
        // Coverage compared on the desktop glyph's pixels, each placed at its baseline position.
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                const int wx = x + d.left - w.left, wy = y - d.top + w.top;
                const int dv = desktop.pixels[ch][size_t(y) * d.width + x];
                const int wv = wx >= 0 && wy >= 0 && wx < w.width && wy < w.height
                                   ? web.pixels[ch][size_t(wy) * w.width + wx]
                                   : 0;
                difference += std::abs(dv - wv);
                ink += dv;
            }
        }
    }
    // Hinting moves edges by a fraction of a pixel; the ink stays where it is.
    EXPECT_GE(sameAdvance * 10, glyphs * 9) << sameAdvance << " of " << glyphs << " advances agree";
    EXPECT_LT(double(difference) / double(ink), 0.35)
        << "coverage differs by " << difference << " over " << ink << " of ink";
    std::printf("%s %d: %ld of %ld advances agree; coverage differs by %.1f%% of the ink\n", c.face,
                int(c.height), sameAdvance, glyphs, 100.0 * double(difference) / double(ink));
}

INSTANTIATE_TEST_SUITE_P(EngineFonts, FontStb,
                         testing::Values(Case{"Times New Roman", -20, "LiberationSerif-Regular"},
                                         Case{"Arial", -10, "LiberationSans-Regular"}),
                         [](const auto& info) {
                             return std::string(info.param.face[0] == 'T' ? "Serif" : "Sans");
                         });

} // namespace
} // namespace kelvarn::test
