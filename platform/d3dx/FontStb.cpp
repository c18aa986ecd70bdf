#include "platform/d3dx/FontStb.h"

#include "platform/d3d8/d3d8types.h"
#include "platform/d3dx/d3dxerr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace kelvarn::d3dx {
namespace {

struct Family {
    const char* file; // the regular file's stem
    const char* faces[6];
};

constexpr Family kFamilies[] = {
    {"LiberationSans", {"Arial", "Helvetica", "Liberation Sans", "MS Sans Serif", "sans-serif"}},
    {"LiberationSerif", {"Times New Roman", "Times", "Liberation Serif", "serif"}},
    {"LiberationMono", {"Courier New", "Courier", "Liberation Mono", "monospace"}},
};

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return bytes;
    }
    uint8_t chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(f);
    return bytes;
}

const Family& familyOf(const LOGFONTA& request) {
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, request.lfFaceName, LF_FACESIZE); // the name need not be terminated
    for (const Family& family : kFamilies) {
        for (const char* name : family.faces) {
            if (name && strcasecmp(name, face) == 0) {
                return family;
            }
        }
    }
    return kFamilies[0];
}

// The files to try for a request, best first.
std::vector<std::string> candidates(const LOGFONTA& request, const std::string& folder) {
    const Family& family = familyOf(request);
    const bool bold = request.lfWeight >= 600;
    const bool italic = request.lfItalic != 0;
    const char* style = bold && italic ? "-BoldItalic" : bold ? "-Bold" : italic ? "-Italic" : "";
    std::vector<std::string> files;
    if (*style) {
        files.push_back(folder + "/" + family.file + style + ".ttf");
    }
    files.push_back(folder + "/" + family.file + "-Regular.ttf");
    files.push_back(folder + "/" + kFamilies[0].file + "-Regular.ttf");
    return files;
}

uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() ? uint16_t(b[at] << 8 | b[at + 1]) : 0;
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(u16(b, at)) << 16 | u16(b, at + 2);
}

// The ascent and descent in font units: the OS/2 table's Windows values when the font has them,
// as rows on the font's home platform are spaced by those, else the horizontal header's.
void verticalMetrics(const std::vector<uint8_t>& font, const stbtt_fontinfo& info, double& ascent,
                     double& descent) {
    const uint16_t tables = u16(font, 4);
    for (uint16_t i = 0; i < tables; ++i) {
        const size_t entry = 12 + size_t(i) * 16;
        if (std::memcmp(&font[std::min(entry, font.size() - 4)], "OS/2", 4) != 0) {
            continue;
        }
        const size_t os2 = u32(font, entry + 8);
        const uint16_t winAscent = u16(font, os2 + 74), winDescent = u16(font, os2 + 76);
        if (os2 + 78 <= font.size() && winAscent + winDescent > 0) {
            ascent = winAscent;
            descent = winDescent;
            return;
        }
    }
    int a = 0, d = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &a, &d, &gap);
    ascent = a;
    descent = -d;
}

} // namespace

HRESULT RenderFontStb(const LOGFONTA& request, const std::string& folder, RenderedFont& out) {
    std::vector<uint8_t> font;
    std::string file;
    for (const std::string& path : candidates(request, folder)) {
        font = readFile(path);
        if (font.size() >= 12) {
            file = path;
            break;
        }
    }
    stbtt_fontinfo info{};
    if (file.empty() || stbtt_GetNumberOfFonts(font.data()) < 1 ||
        !stbtt_InitFont(&info, font.data(), stbtt_GetFontOffsetForIndex(font.data(), 0))) {
        return D3DXERR_INVALIDDATA;
    }
    const double unitsPerEm = u16(font, size_t(info.head) + 18);
    if (unitsPerEm <= 0) {
        return D3DXERR_INVALIDDATA;
    }
    double ascentUnits = 0, descentUnits = 0;
    verticalMetrics(font, info, ascentUnits, descentUnits);
    const int em = EmPixels(request.lfHeight, unitsPerEm, ascentUnits, descentUnits);
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, float(em));

    out.file = file;
    out.family = familyOf(request).faces[2];
    out.emPixels = em;
    out.ascent = int(std::lround(ascentUnits * em / unitsPerEm));
    out.descent = int(std::lround(descentUnits * em / unitsPerEm));
    const bool mono = request.lfQuality == NONANTIALIASED_QUALITY;
    for (int c = 32; c < 256; ++c) {
        const uint32_t code = AnsiToUnicode(uint8_t(c));
        const int glyph = code ? stbtt_FindGlyphIndex(&info, int(code)) : 0;
        if (code == 0 || (glyph == 0 && code != ' ')) {
            continue;
        }
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
        GlyphInfo& g = out.glyphs[c];
        g.advance = int(std::lround(advance * scale));
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
        if (x1 <= x0 || y1 <= y0) {
            continue;
        }
        g.left = x0;
        g.top = -y0;
        g.width = x1 - x0;
        g.height = y1 - y0;
        std::vector<uint8_t>& px = out.pixels[c];
        px.assign(size_t(g.width) * g.height, 0);
        stbtt_MakeGlyphBitmap(&info, px.data(), g.width, g.height, g.width, scale, scale, glyph);
        if (mono) {
            for (uint8_t& v : px) {
                v = v >= 128 ? 255 : 0;
            }
        }
    }
    return S_OK;
}

} // namespace kelvarn::d3dx
