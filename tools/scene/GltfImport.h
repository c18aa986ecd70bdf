// Reads a glTF 2.0 scene (.gltf with its buffers, data: URIs included, or .glb) and maps it to
// the engine's scene (see README.md, "Input conventions"):
//   - meshes of a node whose extras say {"kelvarn": "world"}, and of every node below it, become
//     world triangles in world space; mirror primitives among them become top-level Mesh nodes;
//   - other mesh nodes become Mesh nodes (one per primitive), the node tree above them Group
//     nodes; KHR_lights_punctual lights become Light nodes, the node marked "emitter" the
//     Emitter node; nodes that lead to none of these are left out;
//   - the first node with a camera gives the eye, the node marked "target" the look-at point;
//   - translation and rotation animations become the nodes' tracks;
//   - the scene's extras choose the light model of the bake ("lights": "engine" or
//     "photometric", the default) and its settings.
// Extensions: KHR_lights_punctual, KHR_materials_emissive_strength, KHR_materials_specular and
// KHR_texture_transform (on the base colour texture) are implemented; another one that the
// scene requires is an error naming it, one that it only uses a warning.
// Errors (not glTF, a non-triangle primitive, a missing picture, a texture name longer than 255
// bytes, two emitters, an index that names nothing, ...) throw SceneError with a message that
// names the node or primitive.
// Limits: the node tree is at most kMaxNodeTreeDepth levels deep (the depth the engine loads
// for its hierarchy), the JSON at most kMaxJsonDepth (JsonDepth.h), the file at most 2 GiB.
#pragma once

#include "tools/scene/SourceScene.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelvarn::scenec {

inline constexpr size_t kMaxNodeTreeDepth = 256;

struct ImportOptions {
    // A picture that is not beside the glTF file but already in this folder is accepted.
    std::filesystem::path textureDir;
    // Units per glTF unit: every length of the scene is multiplied by it (positions,
    // translations and their tracks, light ranges, the scene's occlusionDistance). A positive
    // finite number; anything else is a SceneError.
    double scale = 1;
};

SourceScene ImportGltf(const std::filesystem::path& file, const ImportOptions& options = {});

// The same from bytes in memory (.glb when they start with "glTF", else .gltf text); files the
// scene names are looked up in baseDir. what names the input in messages.
SourceScene ImportGltfFromMemory(const std::vector<uint8_t>& bytes,
                                 const std::filesystem::path& baseDir, const std::string& what,
                                 const ImportOptions& options = {});

} // namespace kelvarn::scenec
