// Scene file writer: serialises an in-memory scene description into the byte layout that the
// engine's scene loader reads (GFX/GFX_Scene.cpp). Shared by the scene compiler and the tests.
//
// Use:
//     kelvarn::scenefile::SceneDesc scene;          // a valid empty scene (the 84-byte file)
//     scene.materials.push_back({.texture0 = "Stone.bmp"});
//     kelvarn::scenefile::NodeDesc mesh{.type = kelvarn::scenefile::kNodeTypeMesh};
//     mesh.mesh.vertices = {...};
//     scene.nodes.push_back(std::move(mesh));
//     std::vector<uint8_t> bytes;
//     std::string error;
//     if (!kelvarn::scenefile::WriteSceneFile(scene, bytes, &error)) { ... error names the record }
//
// The file: five sections in order (BSP tree, materials, node hierarchy, camera path, a 12-byte
// trailer), all little-endian, no magic, version, sizes or padding. Field by field:
//   BSP node    u32 frontBatchCount, batches, [lightmap if count != 0], u32 backBatchCount,
//               batches, [lightmap if count != 0], plane 4 floats (a, b, c, d),
//               u32 hasFront, [front node], u32 hasBack, [back node]
//   batch       u32 vertexCount, vertexCount x 10 floats (position, normal, uv0, uv1),
//               u32 materialIndex
//   lightmap    u32 size, size x size x 4 bytes (B, G, R, A per texel, row 0 first)
//   materials   u32 count, then per material: u8 flags (1 texture0, 2 texture1, 4 mirror,
//               8 texture2), [name0], [name1], [4-byte mirror value], [name2],
//               13 floats (ambient rgb, diffuse rgb, specular rgb, emissive rgb, power);
//               a name is 256 bytes, zero-terminated, zero-padded
//   node list   u32 count, then per node: u32 type (1 Group, 2 Mesh, 3 Light, 4 Emitter),
//               payload (Group: its node list; Mesh: u32 vertexCount, vertexCount x 8 floats,
//               u32 normalCount, normalCount x 3 floats, u32 materialIndex; Light: u32 type,
//               position 3, direction 3, diffuse rgb 3, range, attenuation 3, phi, theta,
//               falloff as floats; Emitter: nothing), position 3 floats, rotation 4 floats
//               (x, y, z, w), scale 3 floats, 4 unused bytes, u32 positionKeyCount, vector keys,
//               u32 rotationKeyCount, rotation keys
//   vector key  u32 time, value 3, inTangent 3, outTangent 3 floats (40 bytes)
//   rotation key u32 time, value 4 floats, 8 further floats (52 bytes)
//   camera path eye 3 floats, target 3 floats, u32 eyeKeyCount, vector keys,
//               u32 targetKeyCount, vector keys
//   trailer     3 x u32, not read by the engine
//
// What the writer refuses (WriteSceneFile returns false, `error` names the record by its path,
// e.g. "bsp.front.back front list: lightmap of size 2 holds 12 bytes, not 16"):
//   - a name of 256 bytes or more;
//   - lightmap texels that are not size * size * 4 bytes (a lightmap of size 0, which the
//     engine draws without a lightmap, is written as its size field alone);
//   - a BSP tree deeper than kMaxBspDepth or a hierarchy deeper than kMaxNodeDepth levels
//     levels (below), which the engine would not load.
// It writes what it is given otherwise: key times, material indices, vertex counts that are no
// multiple of 3 and unknown node types (written with no payload) are the caller's business.
// Limits: the whole file is built in memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvarn::scenefile {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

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

constexpr uint32_t kNodeTypeGroup = 1;
constexpr uint32_t kNodeTypeMesh = 2;
constexpr uint32_t kNodeTypeLight = 3;
constexpr uint32_t kNodeTypeEmitter = 4;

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
    uint32_t type = kNodeTypeGroup;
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

// Deepest trees the engine loads (levels; the BSP root and the top-level nodes are level 1).
constexpr uint32_t kMaxBspDepth = 2048;
constexpr uint32_t kMaxNodeDepth = 256;

// Sizes in the file, for callers that patch or cut fixtures.
constexpr uint32_t kNameSize = 256;
constexpr uint32_t kMinimalSceneFileSize = 84;

} // namespace kelvarn::scenefile
