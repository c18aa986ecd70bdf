// kelvarn-framediff A.png B.png: how far apart two frames are (see FrameDiff.h), on one line:
// the PSNR in dB and the worst 32 x 32 block's mean absolute difference with its place.
#include "tools/render/FrameDiff.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool Load(const char* path, std::vector<uint32_t>& pixels, int& w, int& h) {
    int channels = 0;
    unsigned char* data = stbi_load(path, &w, &h, &channels, 4);
    if (!data) {
        std::fprintf(stderr, "kelvarn-framediff: %s: %s\n", path, stbi_failure_reason());
        return false;
    }
    pixels.resize((size_t)w * h);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const unsigned char* p = data + 4 * i;
        pixels[i] = (uint32_t)p[2] | (uint32_t)p[1] << 8 | (uint32_t)p[0] << 16;
    }
    stbi_image_free(data);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("usage: kelvarn-framediff A.png B.png\n"
                  "Prints the PSNR of B against A over R, G and B, and the 32 x 32 block with the\n"
                  "largest mean absolute difference.");
        return 0;
    }
    if (argc != 3) {
        std::fputs("kelvarn-framediff: expected two PNG files (see --help)\n", stderr);
        return 2;
    }
    std::vector<uint32_t> a, b;
    int wa = 0, ha = 0, wb = 0, hb = 0;
    if (!Load(argv[1], a, wa, ha) || !Load(argv[2], b, wb, hb)) {
        return 2;
    }
    if (wa != wb || ha != hb) {
        std::fprintf(stderr, "kelvarn-framediff: %dx%d against %dx%d\n", wa, ha, wb, hb);
        return 2;
    }
    kelvarn::render::FrameDiff d = kelvarn::render::CompareFrames(a, b, (uint32_t)wa, (uint32_t)ha);
    std::printf("psnr %.2f dB, worst block mad %.2f at %d,%d\n", d.psnr, d.worstBlockMad,
                d.worstBlockX, d.worstBlockY);
    return 0;
}
