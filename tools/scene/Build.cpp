#include "tools/fileio/FileIo.h"
#include "tools/scene/Commands.h"
#include "tools/scene/Compile.h"
#include "tools/scene/Error.h"
#include "tools/scene/GltfImport.h"
#include "tools/scene/Pictures.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace kelvarn::scenec {

namespace {

// strtod leaves end at the first character it could not use, so "12x" is refused because *end is
// 'x'. The finite test is needed beside the range: "nan" parses, and NaN compares false against
// both lo and hi. Callers that cast to unsigned rely on the range; the cast cuts fractions, so
// --samples 2.9 gives 2.
double ParseNumber(const char* option, const char* text, double lo, double hi) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (!end || *end || !std::isfinite(v) || v < lo || v > hi)
        throw SceneError(std::string(option) + " takes a number from " + std::to_string(lo) +
                         " to " + std::to_string(hi) + ", not '" + text + "'");
    return v;
}

// Units per glTF unit: any positive finite number.
double ParseScale(const char* text) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (!end || *end || end == text || !std::isfinite(v) || !(v > 0))
        throw SceneError(std::string("--scale takes a positive number, not '") + text + "'");
    return v;
}

} // namespace

int RunBuild(int argc, char** argv) {
    try {
        std::string input, output, textures;
        CompileOptions options;
        ImportOptions import;
        bool quiet = false;
        for (int i = 0; i < argc; ++i) {
            std::string a = argv[i];
            auto value = [&]() -> const char* {
                if (i + 1 >= argc)
                    throw SceneError(a + " needs a value");
                return argv[++i];
            };
            if (a == "-o")
                output = value();
            else if (a == "--textures")
                textures = value();
            else if (a == "--texel")
                options.lightmap.texelSize = ParseNumber("--texel", value(), 1e-3, 1e6);
            else if (a == "--samples")
                options.samples = unsigned(ParseNumber("--samples", value(), 1, 4096));
            else if (a == "--threads")
                options.threads = unsigned(ParseNumber("--threads", value(), 0, 1024));
            else if (a == "--scale")
                import.scale = ParseScale(value());
            else if (a == "--exposure")
                options.exposure = ParseNumber("--exposure", value(), -64, 64);
            else if (a == "--quiet")
                quiet = true;
            else if (!a.empty() && a[0] == '-')
                throw SceneError("unknown option '" + a + "' (try --help)");
            else if (input.empty())
                input = a;
            else
                throw SceneError("more than one input scene: '" + input + "' and '" + a + "'");
        }
        if (input.empty() || output.empty() || textures.empty())
            throw SceneError("build needs SCENE.gltf, -o OUT.BSP and --textures DIR (try --help)");
        options.log = quiet ? nullptr : &std::cerr;
        options.progress = !quiet;

        auto start = std::chrono::steady_clock::now();
        import.textureDir = textures;
        SourceScene scene = ImportGltf(input, import);
        if (options.exposure && scene.bake.lights == LightModel::Engine)
            scene.warnings.push_back("--exposure is left out: the scene declares the engine's "
                                     "light model, which has none");
        if (!quiet) {
            for (const std::string& w : scene.warnings)
                std::cerr << "warning: " << w << "\n";
            std::cerr << "import: " << scene.world.size() << " world triangles, "
                      << scene.materials.size() << " materials, " << scene.pictures.size()
                      << " pictures, " << scene.lights.size() << " lights, " << scene.nodes.size()
                      << " top-level nodes, camera " << scene.camera.eyeKeys.size()
                      << " eye keys and " << scene.camera.targetKeys.size() << " target keys\n";
        }
        std::vector<uint8_t> bytes;
        try {
            bytes = SerializeScene(CompileScene(scene, options));
        } catch (const SceneError& e) {
            throw SceneError(input + ": " + e.what());
        }
        WritePictures(scene.pictures, textures);
        std::string error;
        if (!fileio::WriteWholeFile(output, bytes, error))
            throw SceneError(error);
        if (!quiet)
            std::cerr
                << "wrote " << output << ": " << bytes.size() << " bytes, " << scene.pictures.size()
                << " pictures into " << textures << "; "
                << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                << " s in all\n";
        return 0;
    } catch (const SceneError& e) {
        std::cerr << "kelvarn-scene: " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "kelvarn-scene: " << e.what() << "\n";
    }
    return 1;
}

} // namespace kelvarn::scenec
