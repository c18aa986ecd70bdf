// kelvarn-gen-textures: writes every picture the demo's scene and engine name into a folder.
//
//   kelvarn-gen-textures OUTDIR      write the pictures
//   kelvarn-gen-textures --list      print their file names, one a line
//   kelvarn-gen-textures --icon SIZE FILE.png
//                                    write the program's icon, SIZE x SIZE pixels with alpha
//
// The file formats are chosen so that the demo decodes each kind it supports: 24-bit and 8-bit
// palettised BMP, PNG (with and without alpha), JPEG and TGA.
#include "tools/gen-textures/Pictures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace kelvarn::tex;

namespace {

struct Picture {
    const char* name;
    std::function<bool(const std::string& path, std::string& error)> write;
};

const Picture kPictures[] = {
    {"Floor.bmp", [](auto& p, auto& e) { return WriteBmp24(FloorStone(256), p, e); }},
    {"Wall.png", [](auto& p, auto& e) { return WritePng(WallStone(256), false, p, e); }},
    {"Marble.jpg", [](auto& p, auto& e) { return WriteJpeg(Marble(256), 92, p, e); }},
    {"Bronze.tga", [](auto& p, auto& e) { return WriteTga(Bronze(256), p, e); }},
    {"Basalt.png", [](auto& p, auto& e) { return WritePng(Basalt(256), false, p, e); }},
    {"Crystal.png", [](auto& p, auto& e) { return WritePng(Crystal(128), false, p, e); }},
    {"Wood.bmp",
     [](auto& p, auto& e) { return WriteBmp8(256, 256, WoodIndices(256), WoodPalette(), p, e); }},
    {"Mirror.png", [](auto& p, auto& e) { return WritePng(MirrorSurface(256), true, p, e); }},
    {"MirrorTint.tga", [](auto& p, auto& e) { return WriteTga(MirrorTint(128), p, e); }},
    {"Light.Bmp", [](auto& p, auto& e) { return WriteBmp24(Glow(128), p, e); }},
    {"Particle.Bmp", [](auto& p, auto& e) { return WriteBmp24(Spark(32), p, e); }},
    {"Eiche.bmp", [](auto& p, auto& e) { return WriteBmp24(TitleCard(512, 256), p, e); }},
};

int Usage(FILE* out) {
    std::fputs("usage: kelvarn-gen-textures OUTDIR | --list | --icon SIZE FILE.png | --help\n"
               "Writes the demo's pictures into OUTDIR, or the program's icon (SIZE from 16 to\n"
               "1024 pixels) into FILE.png.\n",
               out);
    return out == stdout ? 0 : 2;
}

int WriteIcon(const char* sizeText, const std::string& path) {
    char* end = nullptr;
    long size = std::strtol(sizeText, &end, 10);
    if (*sizeText == '\0' || *end != '\0' || size < 16 || size > 1024) {
        std::fprintf(stderr, "kelvarn-gen-textures: --icon %s: expected a size from 16 to 1024\n",
                     sizeText);
        return 2;
    }
    std::string error;
    if (!WritePng(AppIcon(int(size)), true, path, error)) {
        std::fprintf(stderr, "kelvarn-gen-textures: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--icon") == 0)
        return WriteIcon(argv[2], argv[3]);
    if (argc != 2)
        return Usage(stderr);
    if (std::strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    if (std::strcmp(argv[1], "--list") == 0) {
        for (const Picture& p : kPictures)
            std::printf("%s\n", p.name);
        return 0;
    }
    if (argv[1][0] == '-') {
        std::fprintf(stderr, "kelvarn-gen-textures: unknown option %s\n", argv[1]);
        return 2;
    }
    std::string dir = argv[1];
    for (const Picture& p : kPictures) {
        std::string error;
        if (!p.write(dir + "/" + p.name, error)) {
            std::fprintf(stderr, "kelvarn-gen-textures: %s\n", error.c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "kelvarn-gen-textures: %zu pictures in %s\n", std::size(kPictures),
                 dir.c_str());
    return 0;
}
