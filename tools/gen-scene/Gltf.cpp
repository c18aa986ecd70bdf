#include "tools/gen-scene/Gltf.h"

#include "tools/fileio/FileIo.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace kelvarn::scene {

using nlohmann::json;

// Only the scene and the node list are set up here. Other lists come into being at their first
// push_back, which turns a null json value into an array, so unused ones stay out of the document.
GltfWriter::GltfWriter() {
    doc_["asset"] = {{"version", "2.0"}, {"generator", "kelvarn-gen-scene"}};
    doc_["scene"] = 0;
    doc_["scenes"] =
        json::array({{{"nodes", json::array()}, {"extras", {{"kelvarn", {{"up", "z"}}}}}}});
    doc_["nodes"] = json::array();
}

int GltfWriter::accessor(const void* data, size_t bytes, size_t count, const char* type,
                         int componentType, int target, json min, json max) {
    // glTF wants data aligned to its component size, four bytes for the floats and 32-bit indices
    // stored here. A bin_ of 10 bytes is padded to 12, and the offset is taken after that.
    while (bin_.size() % 4)
        bin_.push_back(0);
    size_t offset = bin_.size();
    bin_.insert(bin_.end(), static_cast<const uint8_t*>(data),
                static_cast<const uint8_t*>(data) + bytes);
    json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
    // Zero means no target; the animation tracks use this, as their data is neither vertices nor
    // indices.
    if (target)
        view["target"] = target;
    doc_["bufferViews"].push_back(view);
    json acc = {{"bufferView", doc_["bufferViews"].size() - 1},
                {"componentType", componentType},
                {"count", count},
                {"type", type}};
    if (!min.is_null())
        acc["min"] = min;
    if (!max.is_null())
        acc["max"] = max;
    doc_["accessors"].push_back(acc);
    return int(doc_["accessors"].size() - 1);
}

// Each file gets one image and one texture, pushed together, so the same number serves for both.
// Pushing to one list without the other would break the early return.
int GltfWriter::pictureTexture(const std::string& file) {
    json& images = doc_["images"];
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i]["uri"] == file)
            return int(i); // textures and images share indices here
    images.push_back({{"uri", file}, {"name", file}});
    // `images` stays valid here although a key may be added to doc_: json objects keep their
    // members in a std::map, which does not move existing ones.
    doc_["textures"].push_back({{"source", images.size() - 1}});
    return int(images.size() - 1);
}

int GltfWriter::material(const MaterialDesc& m) {
    json pbr = {{"baseColorFactor", {1, 1, 1, 1}}, {"metallicFactor", 0}, {"roughnessFactor", 1}};
    if (!m.picture.empty())
        pbr["baseColorTexture"] = {{"index", pictureTexture(m.picture)}};
    json mat = {{"name", m.name},
                {"pbrMetallicRoughness", pbr},
                {"emissiveFactor", {m.emissive.x, m.emissive.y, m.emissive.z}}};
    // Work on a copy, to which the specular values are added; they replace entries of the same
    // name from the description.
    json kelvarn = m.kelvarn.is_null() ? json::object() : m.kelvarn;
    if (m.specular > 0) {
        kelvarn["specular"] = {m.specular, m.specular, m.specular};
        kelvarn["power"] = m.power;
    }
    if (!kelvarn.empty())
        mat["extras"] = {{"kelvarn", kelvarn}};
    doc_["materials"].push_back(mat);
    return int(doc_["materials"].size() - 1);
}

int GltfWriter::mesh(const std::string& name,
                     const std::vector<std::pair<const Mesh*, int>>& parts) {
    json prims = json::array();
    for (const auto& [m, material] : parts) {
        // glTF does not allow an accessor with no elements, so an empty part gets no primitive.
        if (m->indices.empty())
            continue;
        std::vector<float> pos, nrm, uv;
        // Start with the bounds inside out, so that the first vertex sets both ends: x values 3
        // and -2 end as lo = -2, hi = 3.
        float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                       std::numeric_limits<float>::max()};
        float hi[3] = {-lo[0], -lo[1], -lo[2]};
        for (const Vertex& v : m->vertices) {
            float p[3] = {v.position.x, v.position.y, v.position.z};
            for (int k = 0; k < 3; ++k) {
                pos.push_back(p[k]);
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
            nrm.insert(nrm.end(), {v.normal.x, v.normal.y, v.normal.z});
            uv.insert(uv.end(), {v.u, v.v});
        }
        size_t n = m->vertices.size();
        // Positions carry their bounds because glTF requires them there; normals and texture
        // coordinates go without.
        int p = accessor(pos.data(), pos.size() * 4, n, "VEC3", 5126, 34962, {lo[0], lo[1], lo[2]},
                         {hi[0], hi[1], hi[2]});
        int nn = accessor(nrm.data(), nrm.size() * 4, n, "VEC3", 5126, 34962);
        int t = accessor(uv.data(), uv.size() * 4, n, "VEC2", 5126, 34962);
        int idx = accessor(m->indices.data(), m->indices.size() * 4, m->indices.size(), "SCALAR",
                           5125, 34963);
        prims.push_back({{"attributes", {{"POSITION", p}, {"NORMAL", nn}, {"TEXCOORD_0", t}}},
                         {"indices", idx},
                         {"material", material},
                         {"mode", 4}});
        // Counts a mesh once when it is built, however many nodes show it.
        triangles_ += m->triangles();
    }
    doc_["meshes"].push_back({{"name", name}, {"primitives", prims}});
    return int(doc_["meshes"].size() - 1);
}

int GltfWriter::light(const LightDesc& l) {
    json j = {{"name", l.name},
              {"type", "point"},
              {"color", {l.colour.x, l.colour.y, l.colour.z}},
              {"intensity", l.intensity}};
    // Left out, the range is unlimited by the glTF rules, so 0 or less means no limit.
    if (l.range > 0)
        j["range"] = l.range;
    json& lights = doc_["extensions"]["KHR_lights_punctual"]["lights"];
    lights.push_back(j);
    // glTF requires a used extension to be named at the top level; the check keeps it to one entry
    // however many lights are added.
    if (!doc_.contains("extensionsUsed"))
        doc_["extensionsUsed"] = {"KHR_lights_punctual"};
    return int(lights.size() - 1);
}

int GltfWriter::camera(float yfov, float znear, float zfar, float aspect) {
    doc_["cameras"].push_back(
        {{"type", "perspective"},
         {"perspective",
          {{"yfov", yfov}, {"znear", znear}, {"zfar", zfar}, {"aspectRatio", aspect}}}});
    return int(doc_["cameras"].size() - 1);
}

// Translation and rotation are left out when they equal the glTF defaults. The new node is not
// part of the scene until addRoot() or addChild() links it.
int GltfWriter::node(const std::string& name, Vec3 t, Quat r, json kelvarn) {
    json n = {{"name", name}};
    if (t.x != 0 || t.y != 0 || t.z != 0)
        n["translation"] = {t.x, t.y, t.z};
    if (r.x != 0 || r.y != 0 || r.z != 0 || r.w != 1)
        n["rotation"] = {r.x, r.y, r.z, r.w};
    if (!kelvarn.is_null())
        n["extras"] = {{"kelvarn", kelvarn}};
    doc_["nodes"].push_back(n);
    return int(doc_["nodes"].size() - 1);
}

// `n` must come from node(): indexing a json array past its end fills the gap with nulls instead
// of failing. The same holds for the other setters and addChild().
void GltfWriter::setMesh(int n, int m) {
    doc_["nodes"][size_t(n)]["mesh"] = m;
}
void GltfWriter::setLight(int n, int l) {
    doc_["nodes"][size_t(n)]["extensions"]["KHR_lights_punctual"]["light"] = l;
}
void GltfWriter::setCamera(int n, int c) {
    doc_["nodes"][size_t(n)]["camera"] = c;
}
// In glTF a node has at most one parent, and a node that has one must not be passed to addRoot()
// as well.
void GltfWriter::addChild(int parent, int child) {
    doc_["nodes"][size_t(parent)]["children"].push_back(child);
}
void GltfWriter::sceneSetting(const std::string& key, json value) {
    doc_["scenes"][0]["extras"]["kelvarn"][key] = std::move(value);
}

void GltfWriter::addRoot(int n) {
    doc_["scenes"][0]["nodes"].push_back(n);
}

// Created on first use, so a scene without tracks has no animation. The tracks share this one
// entry and therefore one timeline.
json& GltfWriter::animation() {
    if (!doc_.contains("animations"))
        doc_["animations"] = json::array(
            {{{"name", "Demo"}, {"samplers", json::array()}, {"channels", json::array()}}});
    return doc_["animations"][0];
}

void GltfWriter::animateTranslation(int n, const VectorTrack& track) {
    size_t k = track.times.size();
    // The track needs at least one key, with times in rising order: the first and last are stored
    // as the minimum and maximum that glTF requires for key times.
    int in = accessor(track.times.data(), k * 4, k, "SCALAR", 5126, 0, {track.times.front()},
                      {track.times.back()});
    std::vector<float> out;
    for (size_t i = 0; i < k; ++i) {
        const Vec3& v = track.values[i];
        if (track.cubic) {
            const Vec3& t = track.tangents[i];
            // A cubic key is stored as in-tangent, value, out-tangent. Using one tangent for both
            // sides keeps the speed continuous through the key.
            out.insert(out.end(), {t.x, t.y, t.z, v.x, v.y, v.z, t.x, t.y, t.z});
        } else {
            out.insert(out.end(), {v.x, v.y, v.z});
        }
    }
    // Dividing by 3 covers both layouts: four linear keys make 12 floats and 4 elements, four
    // cubic keys 36 floats and 12 elements.
    int o = accessor(out.data(), out.size() * 4, out.size() / 3, "VEC3", 5126, 0);
    json& a = animation();
    a["samplers"].push_back(
        {{"input", in}, {"output", o}, {"interpolation", track.cubic ? "CUBICSPLINE" : "LINEAR"}});
    a["channels"].push_back({{"sampler", a["samplers"].size() - 1},
                             {"target", {{"node", n}, {"path", "translation"}}}});
}

void GltfWriter::animateRotation(int n, const RotationTrack& track) {
    size_t k = track.times.size();
    int in = accessor(track.times.data(), k * 4, k, "SCALAR", 5126, 0, {track.times.front()},
                      {track.times.back()});
    std::vector<float> out;
    for (const Quat& q : track.values)
        out.insert(out.end(), {q.x, q.y, q.z, q.w});
    // The count comes from the times but the bytes from the values, so both lists must have the
    // same length.
    int o = accessor(out.data(), out.size() * 4, k, "VEC4", 5126, 0);
    json& a = animation();
    a["samplers"].push_back({{"input", in}, {"output", o}, {"interpolation", "LINEAR"}});
    a["channels"].push_back(
        {{"sampler", a["samplers"].size() - 1}, {"target", {{"node", n}, {"path", "rotation"}}}});
}

bool GltfWriter::write(const std::string& path, std::string& error) {
    std::filesystem::path p(path);
    std::filesystem::path binPath = p;
    binPath.replace_extension(".bin");
    doc_["buffers"] =
        json::array({{{"uri", binPath.filename().string()}, {"byteLength", bin_.size()}}});
    const std::string text = doc_.dump(1) + "\n";
    return fileio::WriteWholeFile(binPath.string(), bin_, error) &&
           fileio::WriteWholeFile(
               path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error);
}

} // namespace kelvarn::scene
