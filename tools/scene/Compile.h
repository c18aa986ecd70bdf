// The compiler's passes end to end: a SourceScene (from the glTF import) becomes the scene file
// description that kv_scenewriter serialises. Statistics of each pass go to the log.
#pragma once

#include "tools/scene/Bake.h"
#include "tools/scene/Bsp.h"
#include "tools/scene/Lightmap.h"
#include "tools/scene/SourceScene.h"
#include "tools/scenefile/SceneWriter.h"

#include <iosfwd>
#include <optional>

namespace kelvarn::scenec {

struct CompileOptions {
    LightmapOptions lightmap;
    unsigned threads = 0;           // bake threads, 0: one per core
    unsigned samples = 64;          // hemisphere rays per lightmap texel
    std::optional<double> exposure; // photometric model: EV; none: chosen from the scene
    bool progress = false;          // a progress bar for the bake on the log
    std::ostream* log = nullptr;    // statistics per pass; nullptr: none
};

struct CompileStats {
    BspStats bsp;
    LightmapStats lightmaps;
    BakeStats bake;
};

// In the photometric model the world's materials get an emissive colour of 1, so that the world
// shows its lightmaps as baked (a material that meshes share is split first), and the light
// nodes' diffuse colour, range and falloff are set from the bake (Photometry.h). Throws SceneError
// when the tree fails its self-check or the writer refuses the scene.
scenefile::SceneDesc CompileScene(SourceScene& scene, const CompileOptions& options,
                                  CompileStats* stats = nullptr);

// The scene's bytes as the engine loads them; throws SceneError naming the record at fault.
std::vector<uint8_t> SerializeScene(const scenefile::SceneDesc& desc);

// Conversions into the writer's records (exposed for tests).
scenefile::NodeDesc ToNodeDesc(const SourceNode& node);
std::vector<scenefile::VectorKeyDesc> ToKeyDescs(const std::vector<VectorKey>& keys);

} // namespace kelvarn::scenec
