// Small glTF 2.0 scenes written by the tests themselves: JSON text with the buffer embedded as
// a base64 data: URI, so no binary fixture is committed.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvarn::scenec::test {

using V3 = std::array<float, 3>;
using V2 = std::array<float, 2>;

class GltfFixture {
public:
    GltfFixture();

    // A material; extras is the value of "extras" (e.g. {"kelvarn": {"mirror": true}}).
    int AddMaterial(const std::string& name, nlohmann::json extras = nullptr,
                    nlohmann::json more = nullptr);
    // A mesh of one triangle-list primitive; normals and uvs may be empty. mode 4 is TRIANGLES.
    int AddMesh(const std::vector<V3>& positions, const std::vector<uint32_t>& indices,
                int material, const std::vector<V3>& normals = {}, const std::vector<V2>& uvs = {},
                int mode = 4);
    // A node; properties are merged into it (translation, rotation, mesh, camera, extras...).
    int AddNode(nlohmann::json properties, int parent = -1);
    // An animation channel on node with one sampler.
    void AddChannel(int node, const std::string& path, const std::vector<float>& times,
                    const std::vector<float>& values, const std::string& interpolation);
    int AddLight(nlohmann::json light);
    // Two triangles covering an axis-aligned rectangle, facing +normal: corners are given
    // counter-clockwise seen from the side it faces.
    int AddQuad(const V3& a, const V3& b, const V3& c, const V3& d, int material);

    nlohmann::json& Json() { return json_; }
    // .gltf text with the buffer as a data: URI.
    void Write(const std::filesystem::path& file);
    // .glb: the JSON chunk and the buffer as the binary chunk.
    void WriteGlb(const std::filesystem::path& file);

private:
    int AddAccessor(const std::vector<float>& values, int components, bool minMax);
    int AddIndexAccessor(const std::vector<uint32_t>& indices);
    int AddView(const void* data, size_t bytes);

    nlohmann::json json_;
    std::vector<uint8_t> buffer_;
};

// A folder of its own for a test, removed when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A 2 x 2 PNG picture of one colour (generated, not committed).
std::vector<uint8_t> TinyPng(uint8_t r, uint8_t g, uint8_t b);
void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

} // namespace kelvarn::scenec::test
