// kelvarn-render-fixture DIR: writes the render fixture's data folder (Scene.dat, Textures.dat,
// Text1.txt) into DIR, for kelvarn-render.
#include "tests/render/RenderFixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

// Creates the target folder if needed and writes the fixed room scene, pictures and text into it,
// returning 0 on success or for --help and 2 for a wrong argument count or a failed write.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: kelvarn-render-fixture DIR\nWrites the render fixture's Scene.dat, "
                  "Textures.dat and Text1.txt into DIR.");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "kelvarn-render-fixture: expected one folder (see --help)\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    std::string error;
    // A folder that already exists leaves ec clear; if creating it failed, the short circuit skips
    // the write, error stays empty and the message comes from ec.
    if (ec || !kelvarn::renderfixture::WriteDataFolder(argv[1], kelvarn::renderfixture::RoomScene(),
                                                       kelvarn::renderfixture::RoomPictures(),
                                                       kelvarn::renderfixture::RoomText(), error)) {
        std::fprintf(stderr, "kelvarn-render-fixture: %s\n",
                     ec ? ec.message().c_str() : error.c_str());
        return 2;
    }
    return 0;
}
