// What the glTF import hands to the compiler's passes: world triangles in world space, the
// materials, the node hierarchy with its meshes, lights and tracks, the camera path and the
// settings of the lightmap bake. Coordinates are the engine's (+Z up).
#pragma once

#include "GFX/SceneFormat.h"
#include "tools/scene/Math.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvarn::scenec {

// A picture a material names: copied into the texture folder under name.
struct Picture {
    std::string name;                 // the name in the scene file
    std::filesystem::path sourcePath; // a file to copy, or empty
    std::vector<uint8_t> bytes;       // embedded picture data when sourcePath is empty
    std::string where;                // the material that names it, for messages
};

// uv' = (a x u + b x v + c, d x u + e x v + f): a texture-coordinate transform.
struct UvTransform {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
    bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 0 && e == 1 && f == 0; }
    Vec2 Apply(const Vec2& uv) const { return {a * uv.x + b * uv.y + c, d * uv.x + e * uv.y + f}; }
};

struct SourceMaterial {
    std::string name;
    uint8_t flags = 0;          // MaterialFlags, as the scene file stores them
    std::string texture[3];     // names; empty when the slot is unused
    Vec3 diffuse{1, 1, 1};      // base colour factor (the engine replaces it at load)
    Vec3 specular;              // specular colour
    Vec3 emissive;              // emissive colour
    double power = 0;           // specular power
    Vec3 albedo{0.5, 0.5, 0.5}; // reflectance used by the bounce of the bake
    bool doubleSided = false;
    UvTransform uvTransform; // of texture 0's coordinates (KHR_texture_transform)
};

struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv0; // material texture
    Vec2 uv1; // lightmap, filled by the lightmap packing
};

inline Vertex Lerp(const Vertex& a, const Vertex& b, double t) {
    return {Lerp(a.position, b.position, t), Normalize(Lerp(a.normal, b.normal, t)),
            Lerp(a.uv0, b.uv0, t), Lerp(a.uv1, b.uv1, t)};
}

// A world triangle, counter-clockwise seen from the side it faces.
struct WorldTriangle {
    Vertex v[3];
    uint32_t material = 0;
    std::string where; // node and primitive, for messages
};

struct VectorKey {
    uint32_t time = 0; // ticks
    Vec3 value, inTangent, outTangent;
};

struct RotationKey {
    uint32_t time = 0;
    Quat value;
};

enum class NodeType : uint32_t {
    Group = kNodeGroup,
    Mesh = kNodeMesh,
    Light = kNodeLight,
    Emitter = kNodeEmitter,
};

struct MeshVertex {
    Vec3 position, normal;
    Vec2 uv;
};

struct LightBlock {
    uint32_t type = 1; // 1 point, 2 spot, 3 directional
    Vec3 position, direction, diffuse;
    double range = 8000;
    double phi = 0, theta = 0, falloff = 1; // full cone angles in radians
    size_t bakeLight = 0;                   // the same light in SourceScene::lights
};

struct SourceNode {
    std::string name;
    NodeType type = NodeType::Group;
    std::vector<SourceNode> children;
    std::vector<MeshVertex> vertices; // Mesh
    std::vector<Vec3> normals;        // Mesh: the mirror's plane normal first
    uint32_t material = 0;            // Mesh
    LightBlock light;                 // Light
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    std::vector<VectorKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
};

struct CameraPath {
    Vec3 eye, target;
    std::vector<VectorKey> eyeKeys, targetKeys;
};

// A light as the bake sees it, in world space.
struct BakeLight {
    uint32_t type = 1; // as LightBlock
    Vec3 position, direction;
    // colour x intensity: in the photometric model candela (point, spot) or lux (directional)
    Vec3 colour;
    double range = 8000; // units; the photometric model takes infinity for a light without one
    double cosInner = 1, cosOuter = 0; // spot cone
};

// What a light's intensity means in the bake (see Photometry.h).
enum class LightModel {
    Engine,      // the engine's own lights: no falloff, colour x intensity is the texel value
    Photometric, // KHR_lights_punctual's units, mapped to the lightmap by an exposure
};

struct BakeSettings {
    Vec3 ambient{0.2, 0.2, 0.2};    // sky and ambient light, scaled by the unoccluded fraction
    double occlusionDistance = 256; // rays that travel this far count as open sky
    double bounce = 1.0;            // strength of the one bounce
    LightModel lights = LightModel::Photometric;
    double scale = 1; // units per glTF unit (metre), for the photometric falloff
};

struct SourceScene {
    std::vector<SourceMaterial> materials;
    std::vector<Picture> pictures;
    std::vector<WorldTriangle> world;
    std::vector<SourceNode> nodes; // top-level nodes
    CameraPath camera;
    std::vector<BakeLight> lights;
    BakeSettings bake;
    std::vector<std::string> warnings;
};

} // namespace kelvarn::scenec
