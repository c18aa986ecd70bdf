/*
 * Turns a font request into glyph metrics and one coverage atlas in a single call. BuildFontAtlas
 * gets a file and face index from findFontFile, opens them with FreeType, derives the em size from
 * the requested height and renders each glyph into its own buffer. Placement comes after rendering
 * because the atlas width depends on the widest glyph and the total area; the pixels are copied
 * last. The atlas is cleared on entry but may be partly filled after a failure, so callers must go
 * by the returned code.
 */
#include "platform/d3dx/FontAtlas.h"

#include "platform/d3d8/d3d8types.h"
#include "platform/d3dx/Picture.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace kelvarn::d3dx {

namespace {

// Code page 1252 from 0x80 to 0x9F; the rest of the page matches Latin-1.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Serialises the fontconfig work in findFontFile, including the loading of the configuration on
// first use.
std::mutex gFontconfigMutex;

struct Match {
    std::string file;
    std::string family;
    int index = 0;
};

// Lets fontconfig choose the closest scalable font, so an unknown face name normally yields a
// substitute rather than a failure. The match is written only when the chosen pattern names a
// file.
bool findFontFile(const LOGFONTA& request, Match& match) {
    std::lock_guard<std::mutex> lock(gFontconfigMutex);
    FcConfig* config = FcConfigGetCurrent(); // loads the system configuration on first use
    if (!config) {
        return false;
    }
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, request.lfFaceName, LF_FACESIZE); // the name need not be terminated
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        return false;
    }
    if (face[0] != '\0') {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
    }
    // A weight of 0 or less counts as normal (400) and anything above 1000 is capped. Fontconfig
    // has its own weight scale, hence the conversion: 700 becomes 200, its bold.
    const int weight = request.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(request.lfWeight, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have been made: first the configuration's rules,
    // then defaults for whatever is still unset.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) {
        return false;
    }
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    const bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        // The strings returned by FcPatternGetString belong to the pattern, so they are copied
        // before found is destroyed.
        match.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch && family) {
            match.family = reinterpret_cast<const char*>(family);
        }
        if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch) {
            match.index = index;
        }
    }
    FcPatternDestroy(found);
    return ok;
}

// Owns the FreeType library and face for the time the atlas is built.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first, since it belongs to the library. The null checks cover a build that
    // stopped before either was opened.
    ~FreeTypeFace() {
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
};

// The ascent and descent in font units: the OS/2 table's Windows values when the font has them,
// as rows on the font's home platform are spaced by those, else the horizontal header's.
void verticalMetrics(FT_Face face, double& ascent, double& descent) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF. A zero sum is passed over too, as
    // BuildFontAtlas divides by ascent plus descent.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    } else {
        ascent = face->ascender;
        // The header's descender is normally negative, below the baseline, while descent is kept
        // as a positive distance.
        descent = -face->descender;
    }
}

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
    Match match;
    if (!findFontFile(request, match)) {
        return D3DXERR_INVALIDDATA;
    }
    FreeTypeFace ft;
    if (FT_Init_FreeType(&ft.library) != 0 ||
        FT_New_Face(ft.library, match.file.c_str(), match.index, &ft.face) != 0 ||
        !FT_IS_SCALABLE(ft.face) || ft.face->units_per_EM == 0) {
        return D3DXERR_INVALIDDATA;
    }
    FT_Face face = ft.face;
    double ascentUnits = 0, descentUnits = 0;
    verticalMetrics(face, ascentUnits, descentUnits);
    const double unitsPerEm = face->units_per_EM;

    // A negative height is the em size; a positive one the whole cell, ascent plus descent.
    int em = kDefaultFontPixels;
    if (requested < 0) {
        em = int(-requested);
    } else if (requested > 0) {
        // With 2048 units per em, ascent 1854 and descent 434, a cell of 32 gives 32 * 2048 / 2288
        // = 28.6, so em 29. The rounded ascent 26 and descent 6 then add up to 32 again.
        em = std::max(1, int(std::lround(requested * unitsPerEm / (ascentUnits + descentUnits))));
    }
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) != 0) {
        return D3DXERR_INVALIDDATA;
    }
    atlas.file = match.file;
    atlas.family = match.family;
    atlas.emPixels = em;
    atlas.ascent = int(std::lround(ascentUnits * em / unitsPerEm));
    atlas.descent = int(std::lround(descentUnits * em / unitsPerEm));

    const bool mono = request.lfQuality == NONANTIALIASED_QUALITY;
    const FT_Int32 loadFlags =
        FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);

    // Render every glyph first, then pack them on shelves of an atlas wide enough for all.
    struct Rendered {
        std::vector<uint8_t> pixels;
    };
    std::array<Rendered, 256> rendered;
    uint64_t area = 0;
    for (int c = 32; c < 256; ++c) {
        const uint32_t code = AnsiToUnicode(uint8_t(c));
        if (code == 0) {
            continue;
        }
        // A character that fails to load keeps its zeroed GlyphInfo, with no advance and no
        // bitmap, and doesn't fail the whole atlas.
        if (FT_Load_Char(face, code, loadFlags) != 0) {
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        GlyphInfo& g = atlas.glyphs[c];
        // FreeType gives the advance in 64ths of a pixel; adding 32 rounds to the nearest: 435
        // gives 467 >> 6 = 7.
        g.advance = int((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        const FT_Bitmap& bm = slot->bitmap;
        g.width = int(bm.width);
        g.height = int(bm.rows);
        // A space ends here with its advance kept. Zeroing both sides makes the packing and
        // copying loops below pass over it.
        if (g.width == 0 || g.height == 0 || !bm.buffer) {
            g.width = g.height = 0;
            continue;
        }
        std::vector<uint8_t>& px = rendered[c].pixels;
        px.resize(size_t(g.width) * g.height);
        const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
        for (int y = 0; y < g.height; ++y) {
            const uint8_t* row = bm.buffer + size_t(y) * pitch;
            for (int x = 0; x < g.width; ++x) {
                uint8_t v;
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                    // Mono rows hold eight pixels a byte, leftmost in the high bit: x = 10 tests
                    // byte 1 with mask 0x20.
                    v = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
                } else {
                    const int grays = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
                    v = uint8_t(row[x] * 255 / grays);
                }
                px[size_t(y) * g.width + x] = v;
            }
        }
        // Counts each glyph with the one-texel gap it gets to its right and below.
        area += uint64_t(g.width + 1) * (g.height + 1);
    }

    uint32_t widest = 0;
    for (const GlyphInfo& g : atlas.glyphs) {
        widest = std::max<uint32_t>(widest, uint32_t(g.width));
    }
    // The 2 leaves room for the empty column on either side of the widest glyph; the factor 1.25
    // allows for space lost on the shelves. An area of 10000 gives 125, hence a width of 128.
    atlas.width = std::max<uint32_t>({64u, nextPowerOfTwo(widest + 2),
                                      nextPowerOfTwo(uint32_t(std::sqrt(double(area)) * 1.25))});
    uint32_t x = 1, y = 1, shelf = 0;
    for (int c = 32; c < 256; ++c) {
        GlyphInfo& g = atlas.glyphs[c];
        if (g.width == 0) {
            continue;
        }
        // In a 64-wide atlas at x = 50, a glyph 13 wide still fits (50 + 13 + 1 = 64) and one 14
        // wide opens a new shelf. On a fresh shelf any glyph fits, because the width is at least
        // widest + 2.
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
    // The last shelf is still open here, so its height and the gap below it are added.
    atlas.height = nextPowerOfTwo(y + shelf + 1);
    if (atlas.width > kMaxPictureSide || atlas.height > kMaxPictureSide) {
        return D3DERR_INVALIDCALL;
    }
    // Allocated only once both sides have passed the limit; the zero fill keeps the gaps
    // transparent.
    atlas.coverage.assign(size_t(atlas.width) * atlas.height, 0);
    for (int c = 32; c < 256; ++c) {
        const GlyphInfo& g = atlas.glyphs[c];
        for (int gy = 0; gy < g.height; ++gy) {
            std::memcpy(&atlas.coverage[size_t(g.atlasY + gy) * atlas.width + g.atlasX],
                        &rendered[c].pixels[size_t(gy) * g.width], size_t(g.width));
        }
    }
    return S_OK;
}

} // namespace kelvarn::d3dx
