// Glyphs from the system's fonts: fontconfig finds the file for a request, FreeType renders it
// with its hinting, as text looks elsewhere on the desktop.
#include "platform/d3d8/d3d8types.h"
#include "platform/d3dx/FontRaster.h"
#include "platform/d3dx/d3dxerr.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>
#include <mutex>

namespace kelvarn::d3dx {

namespace {

std::mutex gFontconfigMutex;

struct Match {
    std::string file;
    std::string family;
    int index = 0;
};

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
    const int weight = request.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(request.lfWeight, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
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
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    } else {
        ascent = face->ascender;
        descent = -face->descender;
    }
}

} // namespace

HRESULT RenderFont(const LOGFONTA& request, RenderedFont& out) {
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

    const int em = EmPixels(request.lfHeight, unitsPerEm, ascentUnits, descentUnits);
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) != 0) {
        return D3DXERR_INVALIDDATA;
    }
    out.file = match.file;
    out.family = match.family;
    out.emPixels = em;
    out.ascent = int(std::lround(ascentUnits * em / unitsPerEm));
    out.descent = int(std::lround(descentUnits * em / unitsPerEm));

    const bool mono = request.lfQuality == NONANTIALIASED_QUALITY;
    const FT_Int32 loadFlags =
        FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);

    for (int c = 32; c < 256; ++c) {
        const uint32_t code = AnsiToUnicode(uint8_t(c));
        if (code == 0) {
            continue;
        }
        if (FT_Load_Char(face, code, loadFlags) != 0) {
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        GlyphInfo& g = out.glyphs[c];
        g.advance = int((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        const FT_Bitmap& bm = slot->bitmap;
        g.width = int(bm.width);
        g.height = int(bm.rows);
        if (g.width == 0 || g.height == 0 || !bm.buffer) {
            g.width = g.height = 0;
            continue;
        }
        std::vector<uint8_t>& px = out.pixels[c];
        px.resize(size_t(g.width) * g.height);
        const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
        for (int y = 0; y < g.height; ++y) {
            const uint8_t* row = bm.buffer + size_t(y) * pitch;
            for (int x = 0; x < g.width; ++x) {
                uint8_t v;
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                    v = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
                } else {
                    const int grays = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
                    v = uint8_t(row[x] * 255 / grays);
                }
                px[size_t(y) * g.width + x] = v;
            }
        }
    }
    return S_OK;
}

} // namespace kelvarn::d3dx
