// kelvarn-scene info: loads a scene file with the engine's own loader on an offscreen software
// device and prints what was loaded as JSON. A file the loader has to stop on, or whose records
// it reports as unusable, is malformed: its reports go to stderr and the exit code is 1.
//
// The loaded records keep no texture names; they are read from the material section, whose
// offset follows from the loaded BSP tree (every batch and lightmap size is known by then).
#include "tools/scene/Commands.h"

#include "GFX/Engine.h"
#include "archive/DataArchive.h"
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/dxtrace.h"
#include "tools/fileio/FileIo.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace kelvarn::scenec {

namespace {

using Json = nlohmann::ordered_json;

// Edge length in texels of a lightmap, taken from the width of mip level 0. A missing texture or a
// failed query gives 0, which Summarise counts as no lightmap and no pixels.
uint32_t LightmapSize(IDirect3DTexture8* texture) {
    D3DSURFACE_DESC desc{};
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc)))
        return 0;
    return desc.Width;
}

// Running totals that Summarise adds to through the whole recursion. lists gets one entry per
// non-empty side, parents before children and front before back.
struct BspSummary {
    size_t nodes = 0, depth = 0, triangles = 0, lightmaps = 0, batches = 0;
    uint64_t fileBytes = 0; // the section's size in the file
    Json lists = Json::array();
};

void Summarise(const BspNode& node, const std::string& path, size_t depth, BspSummary& s) {
    s.nodes++;
    s.depth = std::max(s.depth, depth);
    s.fileBytes += kMinBspNodeSize;
    for (int side = 0; side < 2; ++side) {
        const BspBatch* batches = side == 0 ? node.frontBatches : node.backBatches;
        uint32_t count = side == 0 ? node.frontBatchCount : node.backBatchCount;
        if (count == 0)
            continue;
        uint32_t size = LightmapSize(side == 0 ? node.frontLightmap : node.backLightmap);
        Json list{{"node", path}, {"side", side == 0 ? "front" : "back"}};
        Json out = Json::array();
        for (uint32_t i = 0; i < count; ++i) {
            out.push_back({{"material", batches[i].materialIndex},
                           {"triangles", batches[i].vertexCount / 3}});
            s.triangles += batches[i].vertexCount / 3;
            s.fileBytes += kMinBatchSize + uint64_t(batches[i].vertexCount) * kBspVertexFileSize;
        }
        s.batches += count;
        list["batches"] = out;
        list["lightmap"] = size;
        s.lightmaps += size != 0;
        s.fileBytes += 4 + uint64_t(size) * size * 4;
        s.lists.push_back(list);
    }
    if (node.front)
        Summarise(*node.front, path + ".front", depth + 1, s);
    if (node.back)
        Summarise(*node.back, path + ".back", depth + 1, s);
}

// Texture names of the material records that start at offset, or an empty list when the bytes
// there do not hold count records.
std::vector<std::array<std::string, 3>> MaterialNames(const std::vector<uint8_t>& file,
                                                      uint64_t offset, uint32_t count) {
    std::vector<std::array<std::string, 3>> names;
    auto name = [&](uint64_t at) {
        const char* p = reinterpret_cast<const char*>(file.data() + at);
        return std::string(p, strnlen(p, kSceneNameSize));
    };
    uint64_t at = offset;
    uint32_t stored = 0;
    if (at + 4 > file.size())
        return {};
    std::memcpy(&stored, file.data() + at, 4);
    at += 4;
    if (stored != count)
        return {};
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 1 > file.size())
            return {};
        uint8_t flags = file[at++];
        std::array<std::string, 3> n;
        const uint8_t bits[3] = {kMaterialTexture0, kMaterialTexture1, kMaterialTexture2};
        for (int slot = 0; slot < 3; ++slot) {
            if (slot == 2 && (flags & kMaterialMirror))
                at += kMirrorValueSize; // the mirror value sits before texture 2's name
            if (flags & bits[slot]) {
                if (at + kSceneNameSize > file.size())
                    return {};
                n[slot] = name(at);
                at += kSceneNameSize;
            }
        }
        at += kMinMaterialSize - 1; // the 13 floats after the flags
        if (at > file.size())
            return {};
        names.push_back(n);
    }
    return names;
}

const char* TypeName(uint32_t type) {
    switch (type) {
    case kNodeGroup:
        return "Group";
    case kNodeMesh:
        return "Mesh";
    case kNodeLight:
        return "Light";
    case kNodeEmitter:
        return "Emitter";
    }
    return "unknown";
}

Json Vector(const D3DXVECTOR3& v) {
    return Json::array({v.x, v.y, v.z});
}

// Recurses through groups, so the output nests like the scene. Mesh, light and emitter fields
// appear only when the matching data pointer is set; without it the node still prints its type,
// key counts and position.
Json NodeJson(const SceneNode& n) {
    Json j{{"type", TypeName(n.type)},
           {"positionKeys", n.positionKeyCount},
           {"rotationKeys", n.rotationKeyCount}};
    j["position"] = Vector(n.position);
    if (n.type == kNodeMesh && n.mesh) {
        j["triangles"] = n.mesh->vertexCount / 3;
        j["normals"] = n.mesh->normalCount;
        j["material"] = n.mesh->materialIndex;
    }
    if (n.type == kNodeLight && n.light) {
        const D3DLIGHT8& l = n.light->light;
        // Indexed by the D3DLIGHTTYPE value, where point is 1, spot 2 and directional 3. The range
        // test below keeps other values from reading outside the array.
        static const char* kinds[] = {"", "point", "spot", "directional"};
        j["light"] = l.Type >= 1 && l.Type <= 3 ? kinds[l.Type] : "none";
        j["index"] = n.light->index;
        j["lightPosition"] = Vector(reinterpret_cast<const D3DXVECTOR3&>(l.Position));
        j["diffuse"] = Json::array({l.Diffuse.r, l.Diffuse.g, l.Diffuse.b});
        j["range"] = l.Range;
    }
    if (n.type == kNodeEmitter && n.emitter)
        j["capacity"] = n.emitter->capacity;
    if (n.type == kNodeGroup) {
        Json children = Json::array();
        for (uint32_t i = 0; i < n.childCount; ++i)
            children.push_back(NodeJson(n.children[i]));
        j["children"] = children;
    }
    return j;
}

// Adds to the caller's counters, which must start at zero. The node passed in is not counted
// itself, just its descendants, and only groups are entered.
void CountLights(const SceneNode& n, size_t& lights, size_t& emitters, size_t& meshes) {
    for (uint32_t i = 0; i < n.childCount; ++i) {
        const SceneNode& c = n.children[i];
        lights += c.type == kNodeLight;
        emitters += c.type == kNodeEmitter;
        meshes += c.type == kNodeMesh;
        if (c.type == kNodeGroup)
            CountLights(c, lights, emitters, meshes);
    }
}

int Info(const char* path) {
    std::vector<uint8_t> file;
    std::string error;
    // No scene the engine loads from Scene.dat is larger than an archive entry may be.
    if (!fileio::ReadWholeFile(path, file, kMaxArchiveEntrySize, error)) {
        std::cerr << "kelvarn-scene: " << error << "\n";
        return 1;
    }

    ScopedTraceCapture traces;
    auto e = std::make_unique<Engine>();
    if (FAILED(CreateOffscreenDevice(64, 64, 1, &e->device))) {
        std::cerr << "kelvarn-scene: the offscreen device cannot be created\n";
        return 1;
    }
    e->displayWidth = 640;
    e->displayHeight = 480;
    e->createSceneRoots();
    e->device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &e->cloudTexture);
    e->loadSceneFromMemory(file.data(), file.size());

    // Reports about the file itself say "scene file"; those about pictures missing from
    // Textures.dat (not looked for here) do not make the file malformed.
    std::vector<std::string> faults;
    for (const TraceRecord& r : traces.records())
        if (r.message.rfind("scene file", 0) == 0)
            faults.push_back(r.message);

    BspSummary bsp;
    Summarise(*e->bspRoot, "root", 1, bsp);
    auto names = MaterialNames(file, bsp.fileBytes, e->materialCount);
    Json materials = Json::array();
    for (uint32_t i = 0; i < e->materialCount; ++i) {
        const Material& m = e->materials[i];
        Json j{{"index", i}, {"flags", m.flags}, {"mirror", (m.flags & kMaterialMirror) != 0}};
        static const char* keys[] = {"texture0", "texture1", "texture2"};
        static const uint8_t bits[] = {kMaterialTexture0, kMaterialTexture1, kMaterialTexture2};
        for (int t = 0; t < 3; ++t)
            if (m.flags & bits[t])
                j[keys[t]] = i < names.size() ? Json(names[i][t]) : Json(nullptr);
        j["specular"] =
            Json::array({m.material.Specular.r, m.material.Specular.g, m.material.Specular.b});
        j["emissive"] =
            Json::array({m.material.Emissive.r, m.material.Emissive.g, m.material.Emissive.b});
        j["power"] = m.material.Power;
        materials.push_back(j);
    }
    Json nodes = Json::array();
    for (uint32_t i = 0; i < e->sceneRoot->childCount; ++i)
        nodes.push_back(NodeJson(e->sceneRoot->children[i]));
    size_t lights = 0, emitters = 0, meshes = 0;
    CountLights(*e->sceneRoot, lights, emitters, meshes);

    Json out;
    out["file"] = path;
    out["bytes"] = file.size();
    out["bsp"] = {{"nodes", bsp.nodes},         {"depth", bsp.depth},
                  {"batches", bsp.batches},     {"triangles", bsp.triangles},
                  {"lightmaps", bsp.lightmaps}, {"lists", bsp.lists}};
    out["materials"] = materials;
    out["nodes"] = nodes;
    out["lights"] = lights;
    out["emitters"] = emitters;
    out["meshes"] = meshes;
    out["camera"] = {{"eye", Vector(e->cameraEye)},
                     {"target", Vector(e->cameraTarget)},
                     {"eyeKeys", e->eyeKeyCount},
                     {"targetKeys", e->targetKeyCount}};

    e->destroyScene();
    std::free(e->sceneRoot);
    std::free(e->bspRoot);
    if (e->cloudTexture)
        e->cloudTexture->Release();
    e->device->Release();

    if (!faults.empty()) {
        std::cerr << "kelvarn-scene: " << path << ": malformed: " << faults[0] << "\n";
        return 1;
    }
    // Names are bytes, not always UTF-8: what JSON cannot hold is shown as U+FFFD.
    std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    if (!std::cout.flush()) {
        std::cerr << "kelvarn-scene: standard output cannot be written\n";
        return 1;
    }
    return 0;
}

} // namespace

int RunInfo(int argc, char** argv) {
    if (argc != 1) {
        std::cerr << "kelvarn-scene: info takes one scene file (try --help)\n";
        return 1;
    }
    try {
        return Info(argv[0]);
    } catch (const std::exception& e) {
        std::cerr << "kelvarn-scene: " << argv[0] << ": " << e.what() << "\n";
    }
    return 1;
}

} // namespace kelvarn::scenec
