// What the glTF fuzz targets run on a file's bytes: the import and, for small worlds, the BSP
// build with its T-junction repair and self-check. Bad input must end in a SceneError, never in
// a crash or an out-of-bounds read; a tree that fails its self-check is a fault.
#pragma once

#include "tools/scene/Bsp.h"
#include "tools/scene/Error.h"
#include "tools/scene/GltfImport.h"

#include <cstdint>
#include <vector>

inline void ImportAndBuild(const std::vector<uint8_t>& bytes) {
    using namespace kelvarn::scenec;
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
}
