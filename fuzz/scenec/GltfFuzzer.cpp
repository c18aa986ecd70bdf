// Fuzz target: arbitrary bytes as a glTF scene (.gltf text or .glb) through the import and, for
// small worlds, the BSP build with its T-junction repair and self-check. Bad input must end in a
// SceneError, never in a crash or an out-of-bounds read.
#include "tools/scene/Bsp.h"
#include "tools/scene/Error.h"
#include "tools/scene/GltfImport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelvarn::scenec;
    std::vector<uint8_t> bytes(data, data + size);
    try {
        // No folder: names of external buffers and pictures resolve to nothing.
        SourceScene scene = ImportGltfFromMemory(bytes, "/nonexistent-kelvarn-fuzz", "input");
        if (scene.world.size() <= 256) {
            BspTree tree = BuildBsp(scene.world);
            FixTJunctions(tree);
            if (!CheckBsp(tree).empty())
                __builtin_trap();
        }
    } catch (const SceneError&) {
    }
    return 0;
}
