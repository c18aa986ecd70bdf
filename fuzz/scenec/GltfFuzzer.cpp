// Fuzz target: arbitrary bytes as a glTF scene (.gltf text, or .glb when they start with
// "glTF") through the import and the BSP build.
#include "fuzz/scenec/ImportAndBuild.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImportAndBuild(std::vector<uint8_t>(data, data + size));
    return 0;
}
