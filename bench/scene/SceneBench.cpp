// The tick update and the scene load.
//
// The scene is the demo's own when KELVARN_SCENE_DAT names its Scene.dat (TEST2.BSP inside);
// otherwise a scene of similar make-up is written here: a BSP tree of lightmapped batches, a
// few animated groups with meshes and lights, the emitter and a camera flight.
// Device initialisation's procedural textures are made as the demo makes them; the device has
// one render thread and the tick runs on the calling thread, so the figures are one core's.
#include "GFX/Engine.h"
#include "archive/DataArchive.h"
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/dxtrace.h"
#include "tools/scenefile/SceneWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace sf = kelvarn::scenefile;

namespace {

// Runs on across engines and loads; BM_SceneLoadFromArchives sets it to zero before its loop and
// reports it.
int traceCount = 0;
void CountTrace(const kelvarn::TraceRecord&, void*) {
    ++traceCount;
}

// Builds a full binary tree by recursion: depth d gives 2^(d+1) - 1 nodes, so depth 6 gives 127
// nodes with three batches of 60 vertices each. The batches within a node are copies of one
// another, while serial, passed by reference, runs on through the tree so that nodes differ.
sf::BspNodeDesc BspTree(int depth, uint32_t& serial) {
    sf::BspNodeDesc node;
    sf::BatchDesc batch;
    batch.vertices.resize(60);
    for (auto& v : batch.vertices) {
        // The two moduli share no factor, so a position repeats only after 97 * 31 = 3007
        // vertices; serial 100 gives (3, 7, 0).
        v.position = {static_cast<float>(serial % 97), static_cast<float>(serial % 31), 0};
        ++serial;
    }
    node.frontBatches = {batch, batch};
    node.frontLightmap = {64, std::vector<uint8_t>(64 * 64 * 4, 0x80)};
    node.backBatches = {batch};
    node.backLightmap = {32, std::vector<uint8_t>(32 * 32 * 4, 0x40)};
    // Odd depths get (1, 0, 0, 0) and even ones (0, 1, 0, 0), so the split direction alternates
    // from level to level.
    node.plane = {static_cast<float>(depth & 1), static_cast<float>(~depth & 1), 0, 0};
    if (depth > 0) {
        node.front = std::make_unique<sf::BspNodeDesc>(BspTree(depth - 1, serial));
        node.back = std::make_unique<sf::BspNodeDesc>(BspTree(depth - 1, serial));
    }
    return node;
}

// Spreads the keys evenly over 4500 ticks and places them on a circle at height 100. Multiplying
// before the integer division keeps the spacing even: 40 keys fall at 0, 112, 225 and so on up to
// 4387. A radius of 0, as the first group has, repeats one point.
std::vector<sf::VectorKeyDesc> Path(uint32_t keys, float radius) {
    std::vector<sf::VectorKeyDesc> out;
    for (uint32_t k = 0; k < keys; ++k) {
        const float a = static_cast<float>(k) * 0.4f;
        out.push_back({k * 4500 / keys, {radius * std::cos(a), radius * std::sin(a), 100}, {}, {}});
    }
    return out;
}

std::vector<uint8_t> SyntheticScene() {
    sf::SceneDesc scene;
    uint32_t serial = 0;
    scene.bsp = BspTree(6, serial);
    sf::MaterialDesc cloud;
    cloud.texture0 = "CloudGen.bmp";
    scene.materials = {cloud, sf::MaterialDesc{}};
    for (int g = 0; g < 12; ++g) {
        sf::NodeDesc group;
        group.positionKeys = Path(40, 50.0f * g);
        group.rotationKeys.resize(30);
        for (size_t k = 0; k < group.rotationKeys.size(); ++k) {
            group.rotationKeys[k].time = static_cast<uint32_t>(k * 150);
        }
        sf::NodeDesc mesh;
        mesh.type = kNodeMesh;
        mesh.mesh.vertices.resize(300);
        mesh.mesh.normals = {{0, 0, 1}};
        mesh.positionKeys = Path(20, 10);
        sf::NodeDesc light;
        light.type = kNodeLight;
        group.children = {mesh, mesh, light};
        scene.nodes.push_back(group);
    }
    sf::NodeDesc emitter;
    emitter.type = kNodeEmitter;
    scene.nodes.push_back(emitter);
    scene.camera.eyeKeys = Path(120, 800);
    scene.camera.targetKeys = Path(60, 100);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!sf::WriteSceneFile(scene, bytes, &error)) {
        std::fprintf(stderr, "scene_bench: %s\n", error.c_str());
        std::abort();
    }
    return bytes;
}

// Uses only the folder part of KELVARN_SCENE_DAT, because the archive is opened by its bare name
// from the current directory. That directory belongs to the whole process, so it is put back
// straight after the read. An empty result falls through to the synthetic scene, and demo tells
// the caller which one it got.
std::vector<uint8_t> SceneBytes(bool* demo) {
    if (const char* path = std::getenv("KELVARN_SCENE_DAT")) {
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(path).parent_path());
        ArchiveBuffer buffer;
        LoadArchiveEntry("Scene.dat", "TEST2.BSP", buffer);
        std::filesystem::current_path(previous);
        if (!buffer.empty()) {
            *demo = true;
            return buffer;
        }
    }
    *demo = false;
    return SyntheticScene();
}

// An engine as device initialisation leaves it: roots, noise and cloud textures.
struct BenchEngine {
    std::unique_ptr<Engine> e = std::make_unique<Engine>();
    std::vector<uint8_t> bytes;
    bool demo = false;

    // The recorder goes in first, so traces from set-up are counted as well. The device has to
    // exist before the textures are created from it.
    BenchEngine() {
        kelvarn::SetTraceRecorder(CountTrace, nullptr);
        kelvarn::CreateOffscreenDevice(640, 480, 1, &e->device);
        e->displayWidth = 640;
        e->displayHeight = 480;
        const float persistence[3] = {0.6f, 0.55f, 0.5f};
        const uint32_t seeds[3] = {1415, 5415, 7415};
        for (int i = 0; i < 3; ++i) {
            e->device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &e->noiseTextures[i]);
            e->generateNoiseTexture(e->noiseTextures[i], 32, 128.0f, persistence[i], 6, seeds[i]);
        }
        e->device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                 &e->cloudTexture);
        e->createSceneRoots();
        bytes = SceneBytes(&demo);
    }
    // destroyScene may run here on a scene already destroyed or never loaded, so it has to cope
    // with both. The roots outlive it, which lets the benchmarks load again after a destroy, and
    // are freed here. Textures go before the device, and the recorder is removed last.
    ~BenchEngine() {
        e->destroyScene();
        std::free(e->sceneRoot);
        std::free(e->bspRoot);
        for (IDirect3DTexture8* t : e->noiseTextures) {
            t->Release();
        }
        e->cloudTexture->Release();
        e->device->Release();
        kelvarn::SetTraceRecorder(nullptr, nullptr);
    }
    // Sets both counts back to zero by hand, so a reload starts from the same state as the first
    // load. The previous scene must already have been destroyed.
    void load() {
        e->lightCount = 0;
        e->emitterCount = 0;
        e->loadSceneFromMemory(bytes.data(), bytes.size());
    }
};

// Time advances by one tick per pass, so a run of fewer than 4500 passes averages only the early
// part of the timeline.
void BM_UpdateTick(benchmark::State& state) {
    BenchEngine b;
    b.load();
    uint32_t tick = 1;
    for (auto _ : state) {
        if (tick > 4500) {
            // The timeline's end: start again from a fresh load, as a new run would.
            state.PauseTiming();
            b.e->destroyScene();
            b.load();
            tick = 1;
            state.ResumeTiming();
        }
        b.e->tickCount = tick++;
        b.e->updateTick();
    }
    state.SetLabel(b.demo ? "demo scene" : "synthetic scene");
}
BENCHMARK(BM_UpdateTick)->Unit(benchmark::kMicrosecond);

// The cloud texture alone: blend, curve and the mip rebuild on unlock.
void BM_UpdateCloudTexture(benchmark::State& state) {
    BenchEngine b;
    uint32_t tick = 0;
    for (auto _ : state) {
        // The blend position climbs from 0 to 0.998 over 500 ticks, then the index moves on
        // through 0, 1 and 2: tick 1250 gives x = 0.5 and index 2.
        const float x = static_cast<float>(tick % 500) * 0.002f;
        b.e->updateCloudTexture(b.e->cloudTexture, b.e->noiseTextures, x,
                                static_cast<uint16_t>((tick % 1500) / 500));
        ++tick;
    }
}
BENCHMARK(BM_UpdateCloudTexture)->Unit(benchmark::kMicrosecond);

// Only the load is timed; tearing the scene down happens with the clock paused.
void BM_SceneLoad(benchmark::State& state) {
    BenchEngine b;
    for (auto _ : state) {
        b.load();
        state.PauseTiming();
        b.e->destroyScene();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes.size()));
    state.SetLabel(std::string(b.demo ? "demo scene, " : "synthetic scene, ") +
                   std::to_string(b.bytes.size()) + " bytes");
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

// The whole load as the demo does it, from Scene.dat and Textures.dat in KELVARN_SCENE_DAT's
// folder: archive decoding, the section readers and the material pictures.
void BM_SceneLoadFromArchives(benchmark::State& state) {
    const char* path = std::getenv("KELVARN_SCENE_DAT");
    if (!path) {
        state.SkipWithError("KELVARN_SCENE_DAT is not set");
        return;
    }
    // Built before the directory changes, because its constructor resolves KELVARN_SCENE_DAT again
    // and a relative path would no longer lead to the same place.
    BenchEngine b;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(path).parent_path());
    // Drops the traces recorded while the engine was being set up.
    traceCount = 0;
    for (auto _ : state) {
        b.e->lightCount = 0;
        b.e->emitterCount = 0;
        b.e->loadScene("TEST2.BSP");
        state.PauseTiming();
        b.e->destroyScene();
        state.ResumeTiming();
    }
    std::filesystem::current_path(previous);
    // The integer division rounds down, and traces from destroyScene count too, since pausing the
    // timer does not stop the recorder.
    state.SetLabel(std::to_string(traceCount / state.iterations()) + " traces per load");
}
BENCHMARK(BM_SceneLoadFromArchives)->Unit(benchmark::kMillisecond);

// Repeats the constructor's arguments for the first noise texture, so the figure is the cost of
// one of the three made at start-up.
void BM_NoiseTexture(benchmark::State& state) {
    BenchEngine b;
    for (auto _ : state) {
        b.e->generateNoiseTexture(b.e->noiseTextures[0], 32, 128.0f, 0.6f, 6, 1415);
    }
}
BENCHMARK(BM_NoiseTexture)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
