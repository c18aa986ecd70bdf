/*
 * Generates three blocks of kPartSize bytes from fixed-seed generators and hands them out by
 * reference. Each generator appends whole units (words, bitmaps, meshes) until its block is long
 * enough, then cuts it to the exact size, so the tail may end in the middle of a unit. Corpus()
 * keeps the blocks in function-local statics: the first call for any part builds all of them, and
 * later calls cost next to nothing. A caller that times its own work therefore has to call it once
 * beforehand.
 */
#include "bench/archive/Corpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace kelvarn::archive::bench {

namespace {

// Integer division gives 3,333,333, so the joined corpus is 9,999,999 bytes long.
constexpr std::size_t kPartSize = 10'000'000 / 3;

// Copies the object's bytes as they lie in memory, so numbers land in the host's byte order. The
// source must not lie inside out, because insert may reallocate it.
void Append(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// Words of 1 to 4 syllables drawn with a Zipf-like skew, sentences and paragraphs.
std::vector<std::uint8_t> MakeText() {
    // The standard fixes the output of mt19937 for a given seed but not the algorithm of
    // uniform_real_distribution below, so another standard library may produce different text.
    std::mt19937 rng(11);
    const char* syllables[] = {"ka", "lor", "en",   "vi",  "tha", "mo", "rel", "an", "dri", "su",
                               "ne", "ol",  "ques", "tra", "in",  "ga", "ber", "ru", "sil", "o"};
    std::vector<std::string> words;
    for (int i = 0; i < 2000; ++i) {
        std::string w;
        int n = 1 + int(rng() % 4);
        for (int k = 0; k < n; ++k) {
            w += syllables[rng() % 20];
        }
        words.push_back(w);
    }
    const char* common[] = {"the", "of", "and", "a", "to", "in", "is", "it", "that", "was"};
    std::string s;
    bool capital = true;
    while (s.size() < kPartSize) {
        // One draw decides both the table and the entry. Below 0.3 a common word is taken;
        // otherwise u is cubed to favour low indices: 0.5 gives 0.125 * 2000 = entry 250. Since u
        // is at least 0.3 there, the index starts near 54, and u below 1 keeps it inside the
        // table.
        double u = std::uniform_real_distribution<double>(0, 1)(rng);
        std::string w = u < 0.3 ? common[rng() % 10]
                                : words[std::size_t(std::pow(u, 3.0) * double(words.size()))];
        if (capital) {
            // Relies on each word being non-empty and starting with a lower-case ASCII letter,
            // which holds for both tables.
            w[0] = char(w[0] - 'a' + 'A');
            capital = false;
        }
        s += w;
        // Out of 100 values, 6 end a sentence, 3 add a comma, 1 ends a paragraph and the other 90
        // give a plain space.
        unsigned r = rng() % 100;
        if (r < 6) {
            s += ". ";
            capital = true;
        } else if (r < 9) {
            s += ", ";
        } else if (r < 10) {
            s += ".\n\n";
            capital = true;
        } else {
            s += ' ';
        }
    }
    s.resize(kPartSize);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// 256 x 256 BMP files: smooth value noise, flat regions, a brick pattern and fine grain.
std::vector<std::uint8_t> MakePictures() {
    std::mt19937 rng(12);
    std::vector<std::uint8_t> out;
    // A picture takes 54 + 256 * 256 * 3 = 196,662 bytes, so 17 are made and the last is cut
    // short.
    for (int picture = 0; out.size() < kPartSize; ++picture) {
        const int w = 256, h = 256;
        std::uint8_t header[54] = {'B', 'M'};
        // Rows need no padding: 256 * 3 = 768 is already a multiple of the four bytes BMP aligns
        // to. Another width could need padding bytes.
        std::uint32_t fileSize = 54 + w * h * 3, dataOffset = 54, infoSize = 40;
        std::uint16_t planes = 1, bits = 24;
        std::memcpy(header + 2, &fileSize, 4);
        std::memcpy(header + 10, &dataOffset, 4);
        std::memcpy(header + 14, &infoSize, 4);
        std::memcpy(header + 18, &w, 4);
        std::memcpy(header + 22, &h, 4);
        std::memcpy(header + 26, &planes, 2);
        std::memcpy(header + 28, &bits, 2);
        Append(out, header, sizeof header);
        // 16 cells per side need 17 grid points, because ix + 1 reaches 16 for x from 240 up.
        float grid[17][17];
        for (auto& row : grid) {
            for (float& v : row) {
                v = float(rng() % 256);
            }
        }
        const int style = picture % 3;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Bilinear blend of the four surrounding grid points: x = 40 gives gx = 2.5, so
                // columns 2 and 3 count half each.
                float gx = float(x) / 16.0f, gy = float(y) / 16.0f;
                int ix = int(gx), iy = int(gy);
                float fx = gx - float(ix), fy = gy - float(iy);
                float v = grid[iy][ix] * (1 - fx) * (1 - fy) + grid[iy][ix + 1] * fx * (1 - fy) +
                          grid[iy + 1][ix] * (1 - fx) * fy + grid[iy + 1][ix + 1] * fx * fy;
                if (style == 1) {
                    // Bricks are 64 x 32 with 3-pixel joints, and odd rows shift by half a brick:
                    // at y = 40, x = 32 gives (32 + 32) % 64 = 0, a joint.
                    bool mortar = y % 32 < 3 || (x + (y / 32 % 2) * 32) % 64 < 3;
                    v = mortar ? 200.0f : v * 0.5f + 40.0f;
                } else if (style == 2) {
                    v = v > 128 ? 230.0f : 30.0f; // flat areas
                }
                // Flat pictures draw no random number here, so changing the style order also
                // changes the noise in later pictures.
                int grain = style == 2 ? 0 : int(rng() % 9) - 4;
                // Without the clamp, 255 plus a grain of 4 would wrap round to 3. BMP stores blue
                // first.
                std::uint8_t bgr[3] = {std::uint8_t(std::clamp(int(v * 0.6f) + grain, 0, 255)),
                                       std::uint8_t(std::clamp(int(v * 0.8f) + grain, 0, 255)),
                                       std::uint8_t(std::clamp(int(v) + grain, 0, 255))};
                Append(out, bgr, 3);
            }
        }
    }
    out.resize(kPartSize);
    return out;
}

// Vertex records on a grid with normals and texture coordinates, triangle index lists,
// smooth lightmap texels and small named node records.
std::vector<std::uint8_t> MakeScene() {
    std::mt19937 rng(13);
    std::vector<std::uint8_t> out;
    // Counts vertices over all meshes so that indices run on. A mesh of n vertices takes 46n +
    // 3108 bytes and n is at most 255, so base stays below 65,536 at this part size; a much larger
    // part would wrap the 16-bit indices.
    std::uint32_t base = 0;
    while (out.size() < kPartSize) {
        const int n = 64 + int(rng() % 192);
        for (int i = 0; i < n; ++i) {
            // Braced initialisers are evaluated left to right, which fixes the order of the random
            // draws. A record is 40 bytes.
            float v[10] = {float(rng() % 128) * 8.0f,
                           float(rng() % 128) * 8.0f,
                           float(rng() % 16) * 32.0f,
                           0.0f,
                           0.0f,
                           1.0f,
                           float(rng() % 256) / 256.0f,
                           float(rng() % 256) / 256.0f,
                           float(i % 16) / 16.0f,
                           float(i / 16) / 16.0f};
            if (rng() % 3 == 0) {
                v[3] = 1.0f;
                v[5] = 0.0f;
            }
            Append(out, v, sizeof v);
        }
        // Neighbouring triangles share two vertices, as in a strip: (0,1,2), (1,2,3) and so on, n
        // - 2 in all.
        for (int i = 0; i + 2 < n; ++i) {
            std::uint16_t tri[3] = {std::uint16_t(base + i), std::uint16_t(base + i + 1),
                                    std::uint16_t(base + i + 2)};
            Append(out, tri, sizeof tri);
        }
        base += std::uint32_t(n);
        for (int t = 0; t < 32 * 32; ++t) {
            std::uint8_t texel[3] = {std::uint8_t(80 + t % 32 * 2), std::uint8_t(80 + t / 32 * 2),
                                     std::uint8_t(90)};
            Append(out, texel, 3);
        }
        // Zero-filled first, so the gap between the name and the material at byte 40 has fixed
        // contents.
        char node[48] = {};
        std::snprintf(node, sizeof node, "Mesh%05u", unsigned(base));
        std::uint32_t material = rng() % 24;
        std::memcpy(node + 40, &material, 4);
        Append(out, node, sizeof node);
    }
    out.resize(kPartSize);
    return out;
}

} // namespace

const std::vector<std::uint8_t>& Corpus(CorpusPart part) {
    static const std::vector<std::uint8_t> text = MakeText();
    static const std::vector<std::uint8_t> pictures = MakePictures();
    static const std::vector<std::uint8_t> scene = MakeScene();
    // Must stay below the other three statics, since it copies them when it is initialised.
    static const std::vector<std::uint8_t> all = [] {
        std::vector<std::uint8_t> v = text;
        v.insert(v.end(), pictures.begin(), pictures.end());
        v.insert(v.end(), scene.begin(), scene.end());
        return v;
    }();
    switch (part) {
    case CorpusPart::Text:
        return text;
    case CorpusPart::Pictures:
        return pictures;
    case CorpusPart::Scene:
        return scene;
    default:
        return all;
    }
}

const char* CorpusName(CorpusPart part) {
    switch (part) {
    case CorpusPart::Text:
        return "text";
    case CorpusPart::Pictures:
        return "pictures";
    case CorpusPart::Scene:
        return "scene";
    default:
        return "all";
    }
}

} // namespace kelvarn::archive::bench
