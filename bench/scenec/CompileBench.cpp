// Speed of the compiler's passes on a hall of a few thousand triangles: the BSP build with its
// T-junction repair, the lightmap layout and the bake (on 1 and 2 threads).
#include "tools/scene/Bake.h"
#include "tools/scene/Bsp.h"
#include "tools/scene/Lightmap.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace kelvarn::scenec;

// Splits a flat quad along a-c into two triangles that share one normal. The corners must go round
// the outline, and their order decides which side the quad faces: the hall's floor, given as
// (0,0), (X,0), (X,Y), (0,Y), faces up. a, b and c must not lie on one line, or the normal has no
// direction.
void Quad(std::vector<WorldTriangle>& w, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    Vec3 n = Normalize(Cross(b - a, c - a));
    auto v = [&](Vec3 p) { return Vertex{p, n, {p.x / 64, p.y / 64}, {}}; };
    w.push_back({{v(a), v(b), v(c)}, 0, "bench"});
    w.push_back({{v(a), v(c), v(d)}, 0, "bench"});
}

// A 4000 x 2000 x 800 hall, faces inwards, with two rows of 16-sided columns.
std::vector<WorldTriangle> Hall(int columns) {
    std::vector<WorldTriangle> w;
    const double X = 4000, Y = 2000, Z = 800;
    Quad(w, {0, 0, 0}, {X, 0, 0}, {X, Y, 0}, {0, Y, 0});
    Quad(w, {0, 0, Z}, {0, Y, Z}, {X, Y, Z}, {X, 0, Z});
    Quad(w, {0, 0, 0}, {0, 0, Z}, {X, 0, Z}, {X, 0, 0});
    Quad(w, {X, Y, 0}, {X, Y, Z}, {0, Y, Z}, {0, Y, 0});
    Quad(w, {0, Y, 0}, {0, Y, Z}, {0, 0, Z}, {0, 0, 0});
    Quad(w, {X, 0, 0}, {X, 0, Z}, {X, Y, Z}, {X, Y, 0});
    const int sides = 16;
    for (int c = 0; c < columns; ++c) {
        // Columns come in pairs, one in each row: c / 2 sets the place along the hall and c % 2
        // the row. With 8 columns the step is 3400 / 3, so x runs from 300 to 3700. The max avoids
        // a division by zero for 2 or 3 columns.
        Vec3 centre{300.0 + (c / 2) * (3400.0 / std::max(1, columns / 2 - 1)),
                    c % 2 ? 1500.0 : 500.0, 0};
        for (int s = 0; s < sides; ++s) {
            double a0 = 2 * M_PI * s / sides, a1 = 2 * M_PI * (s + 1) / sides;
            Vec3 p0 = centre + Vec3{60 * std::cos(a0), 60 * std::sin(a0), 0};
            Vec3 p1 = centre + Vec3{60 * std::cos(a1), 60 * std::sin(a1), 0};
            for (int ring = 0; ring < 4; ++ring) {
                // Four rings of 200 units each reach from floor to ceiling, so the columns need no
                // caps.
                Vec3 lo{0, 0, Z * ring / 4}, hi{0, 0, Z * (ring + 1) / 4};
                Quad(w, p0 + lo, p1 + lo, p1 + hi, p0 + hi);
            }
        }
    }
    return w;
}

void BM_BuildBsp(benchmark::State& state) {
    std::vector<WorldTriangle> world = Hall(int(state.range(0)));
    for (auto _ : state) {
        // A new tree in each pass, since FixTJunctions works on the tree it is given.
        BspTree tree = BuildBsp(world);
        FixTJunctions(tree);
        benchmark::DoNotOptimize(tree.stats.nodes);
    }
    state.counters["triangles"] = double(world.size());
}
BENCHMARK(BM_BuildBsp)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_LayOutAndBake(benchmark::State& state) {
    std::vector<WorldTriangle> world = Hall(24);
    std::vector<SourceMaterial> materials(1);
    std::vector<BakeLight> lights(4);
    for (size_t i = 0; i < lights.size(); ++i) {
        lights[i].position = {500.0 + 1000 * i, 1000, 600};
        lights[i].colour = {0.8, 0.7, 0.6};
        lights[i].range = 2600;
    }
    for (auto _ : state) {
        BspTree tree = BuildBsp(world);
        FixTJunctions(tree);
        LightmapOptions lo;
        std::vector<ListLightmap> maps = LayOutLightmaps(tree, lo, nullptr);
        BakeOptions bo;
        bo.threads = unsigned(state.range(0));
        BakeStats stats;
        BakeSettings settings;
        settings.lights = LightModel::Engine; // the demo's own bake
        BakeLightmaps(tree, maps, materials, lights, settings, bo, &stats);
        state.counters["texels"] = double(stats.texels);
    }
    state.counters["triangles"] = double(world.size());
}
BENCHMARK(BM_LayOutAndBake)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
