// Scene file writer: serialises an in-memory scene description into the byte layout that the
// engine's scene loader reads (GFX/GFX_Scene.cpp). Shared by the scene compiler and the tests.
//
// Use:
//     kelvarn::scenefile::SceneDesc scene;          // a valid empty scene (the 84-byte file)
//     scene.materials.push_back({.texture0 = "Stone.bmp"});
//     kelvarn::scenefile::NodeDesc mesh{.type = kNodeMesh};
//     mesh.mesh.vertices = {...};
//     scene.nodes.push_back(std::move(mesh));
//     std::vector<uint8_t> bytes;
//     std::string error;
//     if (!kelvarn::scenefile::WriteSceneFile(scene, bytes, &error)) { ... error names the record }
//
// The layout, field by field, and its limits are in GFX/SceneFormat.h, shared with the loader.
//
// What the writer refuses (WriteSceneFile returns false, `error` names the record by its path,
// e.g. "bsp.front.back front list: lightmap of size 2 holds 12 bytes, not 16"):
//   - a name of 256 bytes or more;
//   - lightmap texels that are not size * size * 4 bytes (a lightmap of size 0, which the
//     engine draws without a lightmap, is written as its size field alone);
//   - a BSP tree or a node hierarchy deeper than the loader takes (BspNodeFitsAt and
//     NodeListFitsAt of the layout): a BSP node deeper than level kMaxBspDepth, or a Group,
//     even an empty one, at level kMaxNodeDepth, whose child list would be one level too deep.
// It writes what it is given otherwise: key times, material indices, vertex counts that are no
// multiple of 3 and unknown node types (written with no payload) are the caller's business.
// Limits: the whole file is built in memory.
#pragma once

#include "GFX/SceneFormat.h"
#include "tools/common/Vector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvarn::scenefile {

using tools::Quat;
using tools::Vec3;

struct Color3 {
    float r = 0, g = 0, b = 0;
};

// ---- BSP tree ----------------------------------------------------------------------------------

struct BspVertexDesc {
    Vec3 position;
    Vec3 normal;
    float u0 = 0, v0 = 0; // material texture
    float u1 = 0, v1 = 0; // lightmap
};

struct BatchDesc {
    std::vector<BspVertexDesc> vertices; // every three form one triangle
    uint32_t materialIndex = 0;
};

struct LightmapDesc {
    uint32_t size = 0;           // width and height in texels
    std::vector<uint8_t> texels; // size * size * 4 bytes: B, G, R, A; row 0 first
};

struct BspNodeDesc {
    std::vector<BatchDesc> frontBatches;
    LightmapDesc frontLightmap; // written only when frontBatches is not empty
    std::vector<BatchDesc> backBatches;
    LightmapDesc backLightmap;              // written only when backBatches is not empty
    std::array<float, 4> plane{0, 0, 1, 0}; // a, b, c, d: positive side a x + b y + c z + d >= 0
    std::unique_ptr<BspNodeDesc> front;     // subtree on the positive side
    std::unique_ptr<BspNodeDesc> back;      // subtree on the negative side
    uint32_t childFlag = 1;                 // value written for hasFront/hasBack when present
};

// ---- Materials ---------------------------------------------------------------------------------

struct MaterialDesc {
    std::string texture0; // empty: absent. "CloudGen.bmp" is the procedural cloud texture
    std::string texture1; // empty: absent
    std::string texture2; // empty: absent
    bool mirror = false;
    uint32_t mirrorValue = 0; // written when mirror is set; the engine ignores it
    uint8_t extraFlags = 0;   // bits 4 to 7, written as given (the engine ignores them)
    Color3 ambient;           // the engine replaces ambient and diffuse
    Color3 diffuse;
    Color3 specular;
    Color3 emissive;
    float power = 0;
};

// ---- Node hierarchy ----------------------------------------------------------------------------

struct VectorKeyDesc {
    uint32_t time = 0; // tick
    Vec3 value;
    Vec3 inTangent;  // Hermite tangent of the segment ending at this key
    Vec3 outTangent; // Hermite tangent of the segment starting at this key
};

struct RotationKeyDesc {
    uint32_t time = 0;
    Quat value;
    std::array<float, 8> further{}; // two more quaternions, not used by the engine
};

struct MeshVertexDesc {
    Vec3 position;
    Vec3 normal;
    float u = 0, v = 0;
};

struct MeshDesc {
    std::vector<MeshVertexDesc> vertices; // every three form one triangle
    std::vector<Vec3> normals;            // normals[0] is a mirror's plane normal
    uint32_t materialIndex = 0;
};

struct LightDesc {
    uint32_t type = 1; // 1 point, 2 spot, 3 directional
    Vec3 position;
    Vec3 direction;
    Color3 diffuse;
    float range = 0;
    std::array<float, 3> attenuation{1, 0, 0}; // the engine replaces it with (1, 0, 0)
    float phi = 0, theta = 0, falloff = 0;
};

struct NodeDesc {
    uint32_t type = kNodeGroup;     // SceneNodeType
    std::vector<NodeDesc> children; // Group only
    MeshDesc mesh;                  // Mesh only
    LightDesc light;                // Light only
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    uint32_t unused = 0;
    std::vector<VectorKeyDesc> positionKeys;
    std::vector<RotationKeyDesc> rotationKeys;
};

// ---- Camera path and the whole scene -----------------------------------------------------------

struct CameraPathDesc {
    Vec3 eye;    // default eye
    Vec3 target; // default look-at point
    std::vector<VectorKeyDesc> eyeKeys;
    std::vector<VectorKeyDesc> targetKeys;
};

struct SceneDesc {
    BspNodeDesc bsp; // the root, always present
    std::vector<MaterialDesc> materials;
    std::vector<NodeDesc> nodes; // the top-level nodes
    CameraPathDesc camera;
    std::array<uint32_t, 3> trailer{0, 0, 0};
};

// Serialises scene into out (replacing its content). On failure returns false, leaves out
// empty and, when error is given, sets it to one line naming the record at fault.
bool WriteSceneFile(const SceneDesc& scene, std::vector<uint8_t>& out, std::string* error);

} // namespace kelvarn::scenefile
