// Draws the launcher's two 400 x 50 pictures and writes them, as 24-bit BMP files, into a C++
// source that embeds them: the banner across the top (bitmap 103: dusk over a row of temple
// columns, with the name) and the strip along the bottom (bitmap 104: a frieze of arches).
//
//   make-launcher-pictures OUT.cpp
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 50;

struct Rgb {
    uint8_t r, g, b;
};

using Picture = std::vector<Rgb>; // rows top to bottom

// Blends each channel linearly: t = 0 gives a, t = 1 gives b, and 18 to 214 at 0.5 gives 116. t
// must stay within 0 to 1, or the result may not fit the byte it is cast to.
Rgb mix(Rgb a, Rgb b, double t) {
    auto m = [t](uint8_t x, uint8_t y) { return (uint8_t)std::lround(x + (y - x) * t); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// 5 x 7 capitals for the name.
const char* glyph(char c) {
    // Each string holds 7 rows of 5 cells, so the cell in column gx of row gy is character gy * 5
    // + gx. A character without a case comes out blank but still takes up its width.
    switch (c) {
    case 'K':
        return "10001100101010011000101001001010001";
    case 'E':
        return "11111100001000011110100001000011111";
    case 'L':
        return "10000100001000010000100001000011111";
    case 'V':
        return "10001100011000110001100010101000100";
    case 'A':
        return "01110100011000111111100011000110001";
    case 'R':
        return "11110100011000111110101001001010001";
    case 'N':
        return "10001110011010110011100011000110001";
    default:
        return "00000000000000000000000000000000000";
    }
}

// Letters advance by 6 cells, 5 of glyph and 1 of gap. At scale 4 that is 24 pixels, so the
// seventh letter of a text at x0 = 14 starts at 158.
void text(Picture& p, const std::string& s, int x0, int y0, int scale, Rgb ink, Rgb shade) {
    for (size_t i = 0; i < s.size(); ++i) {
        const char* g = glyph(s[i]);
        for (int gy = 0; gy < 7; ++gy) {
            for (int gx = 0; gx < 5; ++gx) {
                if (g[gy * 5 + gx] != '1') {
                    continue;
                }
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        int x = x0 + (int)i * 6 * scale + gx * scale + dx;
                        int y = y0 + gy * scale + dy;
                        // Leaves room for the shade one pixel right and down. Only the right and
                        // bottom edges are checked, so x0 and y0 must not be negative.
                        if (x + 1 < kWidth && y + 1 < kHeight) {
                            // The shade goes down first. If the pixel it lands on belongs to a
                            // letter, the loops reach that pixel later and ink covers it, so shade
                            // survives only outside the strokes.
                            p[(y + 1) * kWidth + x + 1] = shade;
                            p[y * kWidth + x] = ink;
                        }
                    }
                }
            }
        }
    }
}

Picture banner() {
    Picture p(kWidth * kHeight);
    const Rgb night{18, 24, 64}, dusk{214, 128, 62};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The top row is pure night. The exponent holds the dark longer, and the second factor
            // makes the glow grow from 0.8 at the left edge to almost 1 at the right.
            double t = std::pow(y / double(kHeight - 1), 1.4);
            p[y * kWidth + x] = mix(night, dusk, t * (0.8 + 0.2 * x / double(kWidth)));
        }
    }
    // A few stars in the upper sky, placed by a fixed sequence.
    uint32_t s = 2001;
    // The unsigned arithmetic wraps by definition, so each build places the same stars. The shift
    // drops the low bits, which repeat quickly in such a sequence.
    for (int i = 0; i < 40; ++i) {
        s = s * 1103515245u + 12345u;
        int x = (int)((s >> 8) % kWidth);
        s = s * 1103515245u + 12345u;
        int y = (int)((s >> 8) % 18);
        p[y * kWidth + x] = mix(p[y * kWidth + x], Rgb{255, 250, 220}, 0.8);
    }
    // The colonnade on the right: columns, architrave and a low pediment.
    const Rgb stone{40, 26, 34};
    for (int x = 230; x < 392; ++x) {
        for (int y = 0; y < kHeight; ++y) {
            // Columns are 7 wide and start every 18 pixels: 234 to 240, 252 to 258 and so on. The
            // test x >= 234 is needed because the remainder is negative to the left of it and
            // would pass as less than 7.
            bool column = y >= 24 && ((x - 234) % 18) < 7 && x >= 234 && x < 388;
            bool beam = y >= 20 && y < 24;
            // The roof line peaks at y = 8 for x = 311 and falls to 20 at both ends, where the
            // roof has no height left.
            int ridge = 20 - (int)std::lround(12.0 * (1.0 - std::fabs(x - 311) / 81.0));
            bool roof = y >= ridge && y < 20;
            bool step = y >= 46;
            if (column || beam || roof || step) {
                p[y * kWidth + x] = stone;
            }
        }
    }
    text(p, "KELVARN", 14, 11, 4, Rgb{250, 226, 150}, Rgb{60, 30, 20});
    return p;
}

Picture strip() {
    Picture p(kWidth * kHeight);
    const Rgb deep{30, 22, 40}, warm{92, 50, 44}, gold{222, 180, 96};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            p[y * kWidth + x] =
                mix(deep, warm, 0.5 + 0.5 * std::sin(x * 3.14159 / kWidth) * (y / double(kHeight)));
        }
    }
    // A frieze of round arches on slim piers, with a band above and below.
    for (int x = 0; x < kWidth; ++x) {
        for (int y = 0; y < kHeight; ++y) {
            // The width holds 16 cells of 25. Each arch is a half ring around (12, 22), so its
            // crown fills rows 12 and 13. The piers take two columns at either side of a cell and
            // join the neighbour's into one pier 4 wide.
            int cell = x % 25;
            double dx = cell - 12.0, dy = y - 22.0;
            double r = std::sqrt(dx * dx + dy * dy);
            bool arch = y <= 22 && r >= 9.0 && r < 11.0;
            bool pier = y > 22 && y < 42 && (cell < 2 || cell >= 23);
            bool band = (y >= 4 && y < 6) || (y >= 42 && y < 44);
            if (arch || pier || band) {
                p[y * kWidth + x] = gold;
            }
        }
    }
    return p;
}

std::vector<uint8_t> bmp(const Picture& p) {
    // BMP rows are padded to a multiple of 4 bytes. 400 pixels need 1200, which already fits; 401
    // would need 1203 and get 1204.
    const uint32_t pitch = (kWidth * 3 + 3) & ~3u;
    const uint32_t pixels = pitch * kHeight, offset = 54, size = offset + pixels;
    std::vector<uint8_t> out(size, 0);
    // Writes the low byte first, as the format requires, whatever the byte order of the building
    // machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at + i] = (uint8_t)(v >> (8 * i));
        }
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, size);
    put32(10, offset);
    put32(14, 40);
    put32(18, kWidth);
    put32(22, kHeight); // bottom-up rows
    // Planes and bit depth are 16-bit fields; their high bytes stay 0 from the vector's initial
    // fill.
    out[26] = 1;
    out[28] = 24;
    put32(34, pixels);
    put32(38, 2835); // 72 dpi
    put32(42, 2835);
    for (int y = 0; y < kHeight; ++y) {
        // Picture row 0 goes last in the file, at 54 + 1200 * 49 = 58854, because a positive
        // height means bottom-up.
        uint8_t* row = &out[offset + pitch * (kHeight - 1 - y)];
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& c = p[y * kWidth + x];
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
    }
    return out;
}

// A const at namespace scope is local to its source file in C++. The extern declaration written
// before each definition makes the array and its size visible to the launcher's code.
void writeArray(FILE* f, const char* name, const std::vector<uint8_t>& data) {
    std::fprintf(f, "extern const unsigned char %s[];\nconst unsigned char %s[] = {", name, name);
    for (size_t i = 0; i < data.size(); ++i) {
        std::fprintf(f, "%s%u,", i % 24 == 0 ? "\n" : "", data[i]);
    }
    std::fprintf(f, "\n};\nextern const size_t %sSize;\nconst size_t %sSize = sizeof %s;\n\n", name,
                 name, name);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-launcher-pictures OUT.cpp\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::fprintf(stderr, "make-launcher-pictures: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(f, "// Made by make-launcher-pictures: the launcher's bitmaps 103 and 104.\n"
                    "#include <cstddef>\n\n");
    writeArray(f, "kLauncherBanner", bmp(banner()));
    writeArray(f, "kLauncherStrip", bmp(strip()));
    // Closing flushes what is still buffered, so a write can fail as late as this and must fail
    // the build step too.
    bool ok = std::fclose(f) == 0;
    if (!ok) {
        std::fprintf(stderr, "make-launcher-pictures: cannot write %s\n", argv[1]);
    }
    return ok ? 0 : 1;
}
