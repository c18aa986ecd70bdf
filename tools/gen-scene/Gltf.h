// A small glTF 2.0 writer: materials, meshes, nodes, lights, a camera and animations, written
// as a .gltf (JSON) with one .bin buffer beside it.
#pragma once

#include "tools/gen-scene/Geometry.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kelvarn::scene {

using tools::AxisAngle;
using tools::Quat;

struct MaterialDesc {
    std::string name;
    std::string picture;    // base colour picture file; empty for none
    Vec3 emissive{};        // 0..1
    float specular = 0;     // grey specular colour
    float power = 0;        // specular power
    nlohmann::json kelvarn; // extras.kelvarn of the material, when not null
};

struct LightDesc {
    std::string name;
    Vec3 colour{1, 1, 1};
    float intensity = 1;
    float range = 0; // 0: none given
};

// Keys of an animation channel: times in seconds.
struct VectorTrack {
    std::vector<float> times;
    std::vector<Vec3> values;
    bool cubic = false;         // CUBICSPLINE with the tangents below, else LINEAR
    std::vector<Vec3> tangents; // per key, units per second (in and out alike)
};
struct RotationTrack {
    std::vector<float> times;
    std::vector<Quat> values;
};

class GltfWriter {
public:
    GltfWriter();

    int material(const MaterialDesc& m);
    // One primitive per (mesh, material) pair.
    int mesh(const std::string& name, const std::vector<std::pair<const Mesh*, int>>& parts);
    int light(const LightDesc& l);
    int camera(float yfov, float znear, float zfar, float aspect);

    // A node; `extras` is set as extras.kelvarn when not null.
    int node(const std::string& name, Vec3 translation = {}, Quat rotation = {},
             nlohmann::json kelvarn = nullptr);
    void setMesh(int node, int mesh);
    void setLight(int node, int light);
    void setCamera(int node, int camera);
    void addChild(int parent, int child);
    void addRoot(int node);
    // A setting in the scene's extras.kelvarn (the compiler's bake settings live there).
    void sceneSetting(const std::string& key, nlohmann::json value);

    void animateTranslation(int node, const VectorTrack& track);
    void animateRotation(int node, const RotationTrack& track);

    // Writes `path` (.gltf) and the buffer beside it (same stem, .bin).
    bool write(const std::string& path, std::string& error);

    const nlohmann::json& document() const { return doc_; }
    const std::vector<uint8_t>& buffer() const { return bin_; }
    size_t triangles() const { return triangles_; }

private:
    int accessor(const void* data, size_t bytes, size_t count, const char* type, int componentType,
                 int target, nlohmann::json min = nullptr, nlohmann::json max = nullptr);
    int pictureTexture(const std::string& file);
    nlohmann::json& animation();

    nlohmann::json doc_;
    std::vector<uint8_t> bin_;
    size_t triangles_ = 0;
};

} // namespace kelvarn::scene
