#include "tools/scene/Bake.h"

#include "tools/scene/Error.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace kelvarn::scenec {

namespace {

constexpr double kPi = 3.14159265358979323846;

// What a ray needs to know about the triangle it hits. The entries of triangles_ stand in the
// order of Embree's index buffer, so a hit's primID is the index here. A negative map means the
// surface has no lightmap to reflect from.
struct Triangle {
    int map;
    Vec2 uv[3];
    Vec3 normal;
    Vec3 albedo;
};

// One unit of work: a lightmap and a sample in it. The same index times 4 finds the sample's bytes
// in the lightmap's texels.
struct Texel {
    uint32_t map;
    uint32_t index;
};

// splitmix64: a small, good generator seeded per texel.
struct Random {
    uint64_t state;
    double Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The upper 53 bits times 2^-53 give a double from 0 up to but not including 1.
        return (z >> 11) * (1.0 / 9007199254740992.0);
    }
};

class Baker {
public:
    Baker(const BspTree& tree, std::vector<ListLightmap>& maps,
          const std::vector<SourceMaterial>& materials, const std::vector<BakeLight>& lights,
          const BakeSettings& settings, const BakeOptions& options)
        : tree_(tree), maps_(maps), lights_(lights), settings_(settings), options_(options) {
        device_ = rtcNewDevice(nullptr);
        if (!device_)
            throw SceneError("the ray tracer cannot start (Embree device)");
        scene_ = rtcNewScene(device_);
        std::vector<float> positions;
        std::vector<unsigned> indices;
        ForEachNode(*tree.root, [&](const BspBuildNode& node, size_t) {
            // Both lists of a node go in, so polygons facing either way block light.
            for (const BspList* list : {&node.front, &node.back})
                for (const Polygon& p : list->polygons) {
                    std::vector<size_t> fan = FanTriangles(p);
                    for (size_t t = 0; t < fan.size(); t += 3) {
                        Triangle tri;
                        tri.map = list->lightmap;
                        tri.normal = p.normal;
                        // A material index out of range gets a middle grey and not an error.
                        tri.albedo = p.material < materials.size() ? materials[p.material].albedo
                                                                   : Vec3{0.5, 0.5, 0.5};
                        for (int k = 0; k < 3; ++k) {
                            const Vertex& v = p.v[fan[t + k]];
                            tri.uv[k] = v.uv1;
                            // Corners are not shared: triangle n uses vertices 3n, 3n + 1 and 3n +
                            // 2.
                            indices.push_back(static_cast<unsigned>(positions.size() / 3));
                            positions.insert(
                                positions.end(),
                                {float(v.position.x), float(v.position.y), float(v.position.z)});
                        }
                        triangles_.push_back(tri);
                    }
                }
        });
        // With no triangles no geometry is attached, and every ray misses.
        if (!triangles_.empty()) {
            RTCGeometry geometry = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
            auto* vb = static_cast<float*>(
                rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                        3 * sizeof(float), positions.size() / 3));
            auto* ib = static_cast<unsigned*>(
                rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                        3 * sizeof(unsigned), triangles_.size()));
            std::copy(positions.begin(), positions.end(), vb);
            std::copy(indices.begin(), indices.end(), ib);
            rtcCommitGeometry(geometry);
            rtcAttachGeometry(scene_, geometry);
            // The scene keeps its own reference after the attach, so this only gives up ours.
            rtcReleaseGeometry(geometry);
        }
        // Embree needs the commit before any ray is traced; it builds the search structure.
        rtcCommitScene(scene_);
        for (uint32_t m = 0; m < maps_.size(); ++m)
            for (uint32_t i = 0; i < maps_[m].samples.size(); ++i)
                if (maps_[m].samples[i].used)
                    texels_.push_back({m, i});
        // Sized in full here, so the threads later write to separate elements and need no lock.
        direct_.resize(maps_.size());
        for (size_t m = 0; m < maps_.size(); ++m)
            direct_[m].assign(maps_[m].samples.size(), Vec3{});
    }

    ~Baker() {
        rtcReleaseScene(scene_);
        rtcReleaseDevice(device_);
    }

    void Run(BakeStats* stats) {
        auto start = std::chrono::steady_clock::now();
        bool photometric = settings_.lights == LightModel::Photometric;
        Parallel([&](const Texel& t) { DirectPass(t); }, 0.0);
        if (photometric)
            LimitBounceSources();
        Parallel([&](const Texel& t) { GatherPass(t); }, 0.5);
        if (photometric)
            Expose();
        FillOutsideCharts();
        if (stats) {
            stats->exposure = exposure_;
            stats->chosen = chosen_;
            stats->runtimeLights = runtime_;
            stats->texels = texels_.size();
            stats->rays = rays_.load();
            stats->seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }

private:
    // Texels outside every chart take the mean of the lightmap's chart texels: the smaller mip
    // levels then do not darken toward black at chart edges, and meshes, which the mesh pass
    // draws with whatever lightmap the BSP pass left on stage 1, are not blotched with black.
    void FillOutsideCharts() {
        for (ListLightmap& map : maps_) {
            uint64_t sum[3] = {0, 0, 0}, count = 0;
            for (size_t i = 0; i < map.samples.size(); ++i)
                if (map.samples[i].used) {
                    for (int k = 0; k < 3; ++k)
                        sum[k] += map.texels[i * 4 + size_t(k)];
                    ++count;
                }
            // A lightmap without a chart texel has no mean, so its texels stay as they are.
            if (count == 0)
                continue;
            for (size_t i = 0; i < map.samples.size(); ++i)
                if (!map.samples[i].used) {
                    for (int k = 0; k < 3; ++k)
                        map.texels[i * 4 + size_t(k)] = static_cast<uint8_t>(sum[k] / count);
                    map.texels[i * 4 + 3] = 255;
                }
        }
    }

    // How far a ray's origin is lifted off the surface. Rays start at tnear 0, so without the lift
    // rounding could make them hit the polygon they leave. It grows with the texel size and never
    // falls below ten times the tree's epsilon.
    double Bias(const ListLightmap& map) const {
        return std::max(10 * tree_.epsilon, 0.01 * map.texelSize);
    }

    bool Occluded(const Vec3& origin, const Vec3& dir, double distance) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRay ray{};
        ray.org_x = float(origin.x), ray.org_y = float(origin.y), ray.org_z = float(origin.z);
        ray.dir_x = float(dir.x), ray.dir_y = float(dir.y), ray.dir_z = float(dir.z);
        ray.tnear = 0;
        ray.tfar = float(distance);
        ray.mask = 0xFFFFFFFF;
        rtcOccluded1(scene_, &context, &ray);
        // Embree reports a hit by setting tfar to minus infinity; otherwise it keeps the distance
        // given, which is not negative.
        return ray.tfar < 0;
    }

    Vec3 DirectAt(const Vec3& p, const Vec3& n, double bias, size_t* rays) {
        Vec3 sum;
        Vec3 origin = p + n * bias;
        for (const BakeLight& l : lights_) {
            Vec3 toLight;
            double distance;
            double factor = LightFactor(l, settings_, p, &toLight, &distance);
            if (factor == 0)
                continue;
            double cosine = Dot(n, toLight);
            if (cosine <= 0)
                continue;
            ++*rays;
            if (Occluded(origin, toLight, std::max(distance - bias, 0.0)))
                continue;
            sum += l.colour * (cosine * factor);
        }
        return sum;
    }

    void DirectPass(const Texel& t) {
        const ListLightmap& map = maps_[t.map];
        size_t rays = 0;
        direct_[t.map][t.index] =
            DirectAt(map.samples[t.index].position, map.normal, Bias(map), &rays);
        rays_ += rays;
    }

    // Photometric model: the light a bounce ray brings back from a texel is its direct light,
    // but no more than what would show at full brightness under the exposure chosen from the
    // direct light alone. This keeps the few hot texels beside a lamp from speckling the bounce
    // of 64 rays, and depends on the scene only, so a given exposure bakes what it would choose.
    void LimitBounceSources() {
        std::vector<double> brightest;
        brightest.reserve(texels_.size());
        for (const Texel& t : texels_) {
            const Vec3& e = direct_[t.map][t.index];
            brightest.push_back(std::max({e.x, e.y, e.z}));
        }
        std::optional<double> lux = LitPercentile(std::move(brightest));
        double limit = lux ? *lux / kExposureLevel : 0;
        sources_ = direct_;
        for (std::vector<Vec3>& map : sources_)
            for (Vec3& e : map)
                e = {std::min(e.x, limit), std::min(e.y, limit), std::min(e.z, limit)};
        gathered_.resize(maps_.size());
        sky_.resize(maps_.size());
        for (size_t m = 0; m < maps_.size(); ++m) {
            gathered_[m].assign(maps_[m].samples.size(), Vec3{});
            sky_[m].assign(maps_[m].samples.size(), Vec3{});
        }
    }

    // Photometric model: the exposure, given or chosen from the direct and bounced light, the
    // texels it maps that light to, and the light nodes for the engine.
    void Expose() {
        double ev = 0;
        if (options_.exposure) {
            ev = *options_.exposure;
        } else {
            std::vector<double> brightest;
            brightest.reserve(texels_.size());
            for (const Texel& t : texels_) {
                Vec3 e = direct_[t.map][t.index] + gathered_[t.map][t.index];
                brightest.push_back(std::max({e.x, e.y, e.z}));
            }
            if (std::optional<double> lux = LitPercentile(std::move(brightest))) {
                chosen_ = ExposureChoice{ExposureFor(*lux), *lux};
                ev = chosen_->ev;
            }
        }
        exposure_ = ev;
        double scale = ExposureScale(ev);
        for (const Texel& t : texels_)
            WriteTexel(t, (direct_[t.map][t.index] + gathered_[t.map][t.index]) * scale +
                              sky_[t.map][t.index]);
        for (const BakeLight& l : lights_)
            runtime_.push_back(DeriveRuntimeLight(l, settings_, scale));
    }

    void WriteTexel(const Texel& t, const Vec3& total) {
        uint8_t* out = &maps_[t.map].texels[size_t(t.index) * 4];
        auto byte = [](double v) {
            return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
        };
        out[0] = byte(total.z);
        out[1] = byte(total.y);
        out[2] = byte(total.x);
        out[3] = 255;
    }

    void GatherPass(const Texel& t) {
        const ListLightmap& map = maps_[t.map];
        const std::vector<std::vector<Vec3>>& sources = sources_.empty() ? direct_ : sources_;
        const Vec3& n = map.normal;
        Vec3 p = map.samples[t.index].position;
        double bias = Bias(map);
        Vec3 origin = p + n * bias;
        Vec3 a = std::abs(n.x) > 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        Vec3 tu = Normalize(Cross(a, n)), tv = Cross(n, tu);
        Random random{(uint64_t(t.map) << 32) ^ t.index ^ 0x5DEECE66Dull};
        unsigned samples = std::max(1u, options_.samples);
        double open = 0;
        Vec3 bounce;
        // Stratified: one jittered sample per cell of a k x k grid over the two angles, the
        // rest (when samples is no square) at random.
        unsigned k = static_cast<unsigned>(std::sqrt(double(samples)));
        for (unsigned s = 0; s < samples; ++s) {
            double a = random.Next(), b = random.Next();
            if (s < k * k) {
                a = ((s % k) + a) / k;
                b = ((s / k) + b) / k;
            }
            double phi = 2 * kPi * a, r2 = b, r = std::sqrt(r2);
            Vec3 dir = tu * (r * std::cos(phi)) + tv * (r * std::sin(phi)) + n * std::sqrt(1 - r2);
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            RTCRayHit hit{};
            hit.ray.org_x = float(origin.x), hit.ray.org_y = float(origin.y),
            hit.ray.org_z = float(origin.z);
            hit.ray.dir_x = float(dir.x), hit.ray.dir_y = float(dir.y),
            hit.ray.dir_z = float(dir.z);
            hit.ray.tnear = 0;
            hit.ray.tfar = std::numeric_limits<float>::infinity();
            hit.ray.mask = 0xFFFFFFFF;
            hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene_, &context, &hit);
            if (hit.hit.geomID == RTC_INVALID_GEOMETRY_ID) {
                open += 1;
                continue;
            }
            if (hit.ray.tfar > settings_.occlusionDistance)
                open += 1;
            const Triangle& tri = triangles_[hit.hit.primID];
            if (Dot(dir, tri.normal) >= 0 || tri.map < 0)
                continue; // the back of a polygon reflects nothing
            double u = hit.hit.u, v = hit.hit.v;
            Vec2 uv{(1 - u - v) * tri.uv[0].x + u * tri.uv[1].x + v * tri.uv[2].x,
                    (1 - u - v) * tri.uv[0].y + u * tri.uv[1].y + v * tri.uv[2].y};
            const ListLightmap& other = maps_[tri.map];
            int x = std::clamp(int(uv.x * other.size), 0, int(other.size) - 1);
            int y = std::clamp(int(uv.y * other.size), 0, int(other.size) - 1);
            const Vec3& e = sources[tri.map][size_t(y) * other.size + x];
            bounce += Vec3{e.x * tri.albedo.x, e.y * tri.albedo.y, e.z * tri.albedo.z};
        }
        rays_ += samples;
        if (!sources_.empty()) {
            // Photometric: in lux until the exposure is known.
            gathered_[t.map][t.index] = bounce * (settings_.bounce / samples);
            sky_[t.map][t.index] = settings_.ambient * (open / samples);
            return;
        }
        WriteTexel(t, direct_[t.map][t.index] + settings_.ambient * (open / samples) +
                          bounce * (settings_.bounce / samples));
    }

    // Runs work on every listed texel and returns only when all threads have joined, which is what
    // lets the second pass read the first one's results. Each call covers half of the progress
    // range, starting at progressBase.
    template <typename F> void Parallel(F&& work, double progressBase) {
        unsigned threads =
            options_.threads ? options_.threads : std::thread::hardware_concurrency();
        // hardware_concurrency may return 0 when the number of cores is unknown.
        threads = std::max(1u, threads);
        constexpr size_t kChunk = 64;
        std::atomic<size_t> next{0}, done{0};
        auto worker = [&] {
            for (;;) {
                // Each fetch_add claims a separate chunk, so no texel is done twice. With 100
                // texels the claims start at 0, 64 and 128; the second is cut at 100 and the third
                // ends its worker.
                size_t begin = next.fetch_add(kChunk);
                if (begin >= texels_.size())
                    return;
                size_t end = std::min(begin + kChunk, texels_.size());
                for (size_t i = begin; i < end; ++i)
                    work(texels_[i]);
                done += end - begin;
            }
        };
        std::vector<std::thread> pool;
        for (unsigned i = 1; i < threads; ++i)
            pool.emplace_back(worker);
        // The last worker gets a thread of its own so that the calling thread is free to report
        // progress; the callback never runs on a worker.
        std::thread last(worker);
        // Not entered for an empty texel list, which also rules out a division by zero below.
        while (options_.progress && done.load() < texels_.size()) {
            options_.progress(progressBase + 0.5 * double(done.load()) / texels_.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        last.join();
        for (std::thread& t : pool)
            t.join();
        if (options_.progress)
            options_.progress(progressBase + 0.5);
    }

    const BspTree& tree_;
    std::vector<ListLightmap>& maps_;
    const std::vector<BakeLight>& lights_;
    const BakeSettings& settings_;
    const BakeOptions& options_;
    RTCDevice device_ = nullptr;
    RTCScene scene_ = nullptr;
    std::vector<Triangle> triangles_;
    std::vector<Texel> texels_;
    std::vector<std::vector<Vec3>> direct_;
    // Photometric model, per texel: the light bounce rays bring back from it, and what they
    // gathered, bounce and sky light, before the exposure.
    std::vector<std::vector<Vec3>> sources_, gathered_, sky_;
    std::optional<double> exposure_;
    std::optional<ExposureChoice> chosen_;
    std::vector<RuntimeLight> runtime_;
    // Atomic because all workers add to it, once per texel and not once per ray.
    std::atomic<size_t> rays_{0};
};

} // namespace

// The result is left in the texels of maps, which must already hold four bytes per sample. stats
// may be null.
void BakeLightmaps(const BspTree& tree, std::vector<ListLightmap>& maps,
                   const std::vector<SourceMaterial>& materials,
                   const std::vector<BakeLight>& lights, const BakeSettings& settings,
                   const BakeOptions& options, BakeStats* stats) {
    Baker baker(tree, maps, materials, lights, settings, options);
    baker.Run(stats);
}

} // namespace kelvarn::scenec
