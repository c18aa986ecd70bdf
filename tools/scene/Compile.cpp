#include "tools/scene/Compile.h"

#include "tools/scene/Error.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>

namespace kelvarn::scenec {

namespace {

scenefile::Vec3 F(const Vec3& v) {
    return {float(v.x), float(v.y), float(v.z)};
}
scenefile::Color3 C(const Vec3& v) {
    return {float(v.x), float(v.y), float(v.z)};
}

// One batch per material, in the order the materials first appear in the list.
std::vector<scenefile::BatchDesc> Batches(const BspList& list) {
    std::vector<scenefile::BatchDesc> batches;
    std::map<uint32_t, size_t> index;
    for (const Polygon& p : list.polygons) {
        auto [it, added] = index.try_emplace(p.material, batches.size());
        if (added)
            batches.push_back({{}, p.material});
        scenefile::BatchDesc& b = batches[it->second];
        for (size_t i : FanTriangles(p)) {
            const Vertex& v = p.v[i];
            b.vertices.push_back({F(v.position), F(v.normal), float(v.uv0.x), float(v.uv0.y),
                                  float(v.uv1.x), float(v.uv1.y)});
        }
    }
    return batches;
}

// Recurses into both children and rebuilds the tree in out. Texels are moved, not copied, so this
// walk uses up maps, and a lightmap index must belong to a single list: a second list with the
// same index would find its texels gone. A negative index means that the list has no lightmap.
void ToBspDesc(const BspBuildNode& node, std::vector<ListLightmap>& maps,
               scenefile::BspNodeDesc& out) {
    out.plane = {float(node.plane.n.x), float(node.plane.n.y), float(node.plane.n.z),
                 float(node.plane.d)};
    out.frontBatches = Batches(node.front);
    out.backBatches = Batches(node.back);
    if (node.front.lightmap >= 0)
        out.frontLightmap = {maps[node.front.lightmap].size,
                             std::move(maps[node.front.lightmap].texels)};
    if (node.back.lightmap >= 0)
        out.backLightmap = {maps[node.back.lightmap].size,
                            std::move(maps[node.back.lightmap].texels)};
    if (node.frontChild) {
        out.front = std::make_unique<scenefile::BspNodeDesc>();
        ToBspDesc(*node.frontChild, maps, *out.front);
    }
    if (node.backChild) {
        out.back = std::make_unique<scenefile::BspNodeDesc>();
        ToBspDesc(*node.backChild, maps, *out.back);
    }
}

// The photometric model's light nodes take what the bake derived for the engine's lighting.
void SetRuntimeLights(std::vector<SourceNode>& nodes, const std::vector<RuntimeLight>& runtime) {
    for (SourceNode& n : nodes) {
        if (n.type == NodeType::Light && n.light.bakeLight < runtime.size()) {
            const RuntimeLight& r = runtime[n.light.bakeLight];
            n.light.diffuse = r.diffuse;
            n.light.range = r.range;
            n.light.falloff = r.falloff;
        }
        SetRuntimeLights(n.children, runtime);
    }
}

void MaterialsOfMeshes(const std::vector<SourceNode>& nodes, std::vector<bool>& used) {
    for (const SourceNode& n : nodes) {
        if (n.type == NodeType::Mesh && n.material < used.size())
            used[n.material] = true;
        MaterialsOfMeshes(n.children, used);
    }
}

// The engine draws the world as texture x lightmap x its lighting of the vertices, which the
// emissive colour raises: with an emissive colour of 1 the world shows its lightmap as baked,
// faces turned from every light included. A material that meshes use too is split, so that the
// meshes keep their own emissive colour. Returns the number of world materials.
size_t ShowWorldAsBaked(SourceScene& scene) {
    std::vector<bool> meshes(scene.materials.size());
    MaterialsOfMeshes(scene.nodes, meshes);
    std::map<uint32_t, uint32_t> world;
    for (WorldTriangle& t : scene.world) {
        auto [it, added] = world.try_emplace(t.material, t.material);
        if (added && t.material < meshes.size() && meshes[t.material]) {
            it->second = uint32_t(scene.materials.size());
            scene.materials.push_back(scene.materials[t.material]);
        }
        t.material = it->second;
    }
    for (const auto& [from, to] : world)
        scene.materials[to].emissive = {1, 1, 1};
    return world.size();
}

void LogExposure(std::ostream& log, const BakeStats& bake,
                 const std::vector<RuntimeLight>& lights) {
    if (bake.chosen)
        log << "exposure: EV " << *bake.exposure << ", chosen so that the "
            << kExposurePercentile * 100 << "th percentile of the lit texels ("
            << bake.chosen->percentileLux << " lx, direct and bounced) shows at " << kExposureLevel
            << "; --exposure " << *bake.exposure << " keeps it\n";
    else if (bake.exposure && !lights.empty())
        log << "exposure: EV " << *bake.exposure << "\n";
    for (size_t i = 0; i < lights.size(); ++i)
        log << "light " << i << " for the engine: diffuse " << lights[i].diffuse.x << " "
            << lights[i].diffuse.y << " " << lights[i].diffuse.z << ", range " << lights[i].range
            << "\n";
}

scenefile::MaterialDesc ToMaterialDesc(const SourceMaterial& m) {
    scenefile::MaterialDesc d;
    d.texture0 = m.texture[0];
    d.texture1 = m.texture[1];
    d.texture2 = m.texture[2];
    d.mirror = m.flags & kMaterialMirror;
    d.diffuse = C(m.diffuse);
    d.specular = C(m.specular);
    d.emissive = C(m.emissive);
    d.power = float(m.power);
    return d;
}

} // namespace

std::vector<scenefile::VectorKeyDesc> ToKeyDescs(const std::vector<VectorKey>& keys) {
    std::vector<scenefile::VectorKeyDesc> out;
    for (const VectorKey& k : keys)
        out.push_back({k.time, F(k.value), F(k.inTangent), F(k.outTangent)});
    return out;
}

// The numeric value of NodeType goes into the record, so reordering that enum changes what is
// written. mesh and light are filled for their own node types and otherwise keep their defaults;
// children, transform and keys are converted whatever the type.
scenefile::NodeDesc ToNodeDesc(const SourceNode& node) {
    scenefile::NodeDesc d;
    d.type = static_cast<uint32_t>(node.type);
    for (const SourceNode& c : node.children)
        d.children.push_back(ToNodeDesc(c));
    if (node.type == NodeType::Mesh) {
        for (const MeshVertex& v : node.vertices)
            d.mesh.vertices.push_back({F(v.position), F(v.normal), float(v.uv.x), float(v.uv.y)});
        for (const Vec3& n : node.normals)
            d.mesh.normals.push_back(F(n));
        d.mesh.materialIndex = node.material;
    }
    if (node.type == NodeType::Light) {
        const LightBlock& l = node.light;
        d.light.type = l.type;
        d.light.position = F(l.position);
        d.light.direction = F(l.direction);
        d.light.diffuse = C(l.diffuse);
        d.light.range = float(l.range);
        d.light.phi = float(l.phi);
        d.light.theta = float(l.theta);
        d.light.falloff = float(l.falloff);
    }
    d.position = F(node.position);
    d.rotation = {float(node.rotation.x), float(node.rotation.y), float(node.rotation.z),
                  float(node.rotation.w)};
    d.scale = F(node.scale);
    d.positionKeys = ToKeyDescs(node.positionKeys);
    for (const RotationKey& k : node.rotationKeys)
        d.rotationKeys.push_back(
            {k.time, {float(k.value.x), float(k.value.y), float(k.value.z), float(k.value.w)}, {}});
    return d;
}

scenefile::SceneDesc CompileScene(SourceScene& scene, const CompileOptions& options,
                                  CompileStats* statsOut) {
    CompileStats stats;
    std::ostream* log = options.log;
    auto start = std::chrono::steady_clock::now();

    if (scene.bake.lights == LightModel::Photometric) {
        size_t shown = ShowWorldAsBaked(scene);
        if (log && shown)
            *log << "materials: " << shown
                 << " world materials show their lightmaps as baked (emissive 1)\n";
    }
    BspTree tree = BuildBsp(scene.world);
    size_t welded = FixTJunctions(tree);
    std::vector<std::string> faults = CheckBsp(tree);
    if (!faults.empty())
        throw SceneError("the BSP tree fails its self-check: " + faults[0]);
    stats.bsp = tree.stats;
    double bspSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (log)
        *log << "bsp: " << tree.stats.inputTriangles << " world triangles ("
             << tree.stats.degenerate << " without area left out), " << tree.stats.splits
             << " split, " << tree.stats.nodes << " nodes, depth " << tree.stats.depth << ", "
             << tree.stats.triangles << " triangles in " << tree.stats.polygons << " polygons, "
             << welded << " vertices added at T-junctions; self-check passed; " << bspSeconds
             << " s\n";

    std::vector<ListLightmap> maps = LayOutLightmaps(tree, options.lightmap, &stats.lightmaps);
    if (log) {
        const LightmapStats& s = stats.lightmaps;
        *log << "lightmaps: " << s.lightmaps << " lightmaps, " << s.charts << " charts, texel "
             << options.lightmap.texelSize << " units; " << s.texelsUsed << " of "
             << s.texelsAllocated << " texels used ("
             << (s.texelsAllocated ? 100.0 * s.texelsUsed / s.texelsAllocated : 0.0) << "%), "
             << s.texelsCovered << " inside polygons";
        if (s.coarsened)
            *log << "; " << s.coarsened << " lists coarsened to fit " << options.lightmap.maxSize;
        *log << "\n";
    }

    BakeOptions bake;
    bake.threads = options.threads;
    bake.samples = options.samples;
    bake.exposure = options.exposure;
    if (options.progress && log)
        bake.progress = [log](double done) {
            int width = 40, filled = static_cast<int>(done * width + 0.5);
            *log << "\rbaking [" << std::string(filled, '#') << std::string(width - filled, ' ')
                 << "] " << static_cast<int>(done * 100 + 0.5) << "%" << std::flush;
        };
    BakeLightmaps(tree, maps, scene.materials, scene.lights, scene.bake, bake, &stats.bake);
    if (options.progress && log)
        *log << "\n";
    if (log)
        *log << "bake: " << stats.bake.texels << " texels, " << scene.lights.size() << " lights, "
             << stats.bake.rays << " rays, " << stats.bake.seconds << " s\n";
    if (scene.bake.lights == LightModel::Photometric) {
        SetRuntimeLights(scene.nodes, stats.bake.runtimeLights);
        if (log && !stats.bake.chosen && !options.exposure && !scene.lights.empty())
            *log << "warning: no world texel is lit, so no exposure could be chosen: EV 0 (give "
                    "--exposure)\n";
        if (log)
            LogExposure(*log, stats.bake, stats.bake.runtimeLights);
    }

    scenefile::SceneDesc desc;
    ToBspDesc(*tree.root, maps, desc.bsp);
    for (const SourceMaterial& m : scene.materials)
        desc.materials.push_back(ToMaterialDesc(m));
    for (const SourceNode& n : scene.nodes)
        desc.nodes.push_back(ToNodeDesc(n));
    desc.camera.eye = F(scene.camera.eye);
    desc.camera.target = F(scene.camera.target);
    desc.camera.eyeKeys = ToKeyDescs(scene.camera.eyeKeys);
    desc.camera.targetKeys = ToKeyDescs(scene.camera.targetKeys);
    if (statsOut)
        *statsOut = stats;
    return desc;
}

std::vector<uint8_t> SerializeScene(const scenefile::SceneDesc& desc) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!scenefile::WriteSceneFile(desc, bytes, &error))
        throw SceneError("the scene file cannot be written: " + error);
    return bytes;
}

} // namespace kelvarn::scenec
