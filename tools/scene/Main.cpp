// kelvarn-scene: compiles a glTF 2.0 scene into the engine's scene file, or prints the structure
// of a scene file as the engine loads it.
#include "tools/scene/Commands.h"

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "usage: kelvarn-scene build SCENE.gltf|SCENE.glb -o OUT.BSP --textures DIR [options]\n"
    "       kelvarn-scene info FILE.BSP\n"
    "       kelvarn-scene --help\n"
    "\n"
    "build  compiles the glTF scene: world geometry into a BSP tree with baked lightmaps,\n"
    "       materials, the node hierarchy, lights, the emitter and the camera path; copies\n"
    "       every picture the materials name into DIR under the names the scene file uses.\n"
    "  --scale S     units per glTF unit (default 1; 100 for a scene modelled in metres)\n"
    "  --exposure EV photometric lights: 2^EV lux shows at full brightness in the lightmaps\n"
    "                (default: chosen from the scene and printed)\n"
    "  --texel N     lightmap texel size in units (default 16)\n"
    "  --samples N   hemisphere rays per lightmap texel for sky light and bounce (default 64)\n"
    "  --threads N   bake threads (default: one per core)\n"
    "  --quiet       no statistics and no progress bar\n"
    "info   loads FILE.BSP with the engine's loader on an offscreen device and prints its\n"
    "       structure as JSON; exits with 1 when the file is malformed.\n"
    "\n"
    "Errors go to stderr as one line; the exit code is then 1.\n";

} // namespace

// The command word picks the handler, which gets only the arguments after it: for "build a.gltf -o
// b.bsp" RunBuild sees argc 3 and argv[0] "a.gltf", with no program name in front.
int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        // A bare call is a usage error, so the text goes to stderr with code 1; help that was
        // asked for goes to stdout with code 0.
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    // Runs before the command is matched, so "build x.gltf --help" prints the usage and builds
    // nothing. The short form -h is recognised only as the first argument.
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (!std::strcmp(argv[1], "build"))
        return kelvarn::scenec::RunBuild(argc - 2, argv + 2);
    if (!std::strcmp(argv[1], "info"))
        return kelvarn::scenec::RunInfo(argc - 2, argv + 2);
    std::fprintf(stderr, "kelvarn-scene: unknown command '%s' (try --help)\n", argv[1]);
    return 1;
}
