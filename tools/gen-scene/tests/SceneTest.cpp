// The generated scene against the conventions kelvarn-scene reads, and the camera's flight
// against the hall it flies through.
#include "tools/gen-scene/Temple.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kelvarn::scene;
using nlohmann::json;

namespace {

// The order of calls in the constructor matters: `worldTriangles` is read after AddHall and before
// AddSculptures, so it counts the hall without the sculptures. Moving that line down would raise
// the number that the triangle budget test checks.
struct Built {
    GltfWriter w;
    size_t worldTriangles = 0;
    Built() {
        Materials m = AddMaterials(w);
        AddHall(w, m);
        worldTriangles = w.triangles();
        AddSculptures(w, m);
        AddCameraPath(w);
    }
};

// Built once, on the first call, and shared read-only by the tests, so each of them examines the
// same scene.
const Built& Scene() {
    static Built b;
    return b;
}

// Follows accessor to buffer view and copies the whole view, taking the length from the view and
// not from the accessor's count. This relies on a view holding one accessor's tightly packed
// floats: three VEC3 entries are 36 bytes and give 9 floats.
std::vector<float> Floats(const GltfWriter& w, int accessor) {
    const json& doc = w.document();
    const json& acc = doc["accessors"][size_t(accessor)];
    const json& view = doc["bufferViews"][acc["bufferView"].get<size_t>()];
    size_t offset = view["byteOffset"].get<size_t>(), bytes = view["byteLength"].get<size_t>();
    std::vector<float> out(bytes / 4);
    std::memcpy(out.data(), w.buffer().data() + offset, bytes);
    return out;
}

// Matches on the JSON value of the marker and returns node indices in ascending order; nodes
// without `extras` are skipped.
std::vector<int> NodesWith(const json& doc, const json& kelvarn) {
    std::vector<int> out;
    for (size_t i = 0; i < doc["nodes"].size(); ++i) {
        const json& n = doc["nodes"][i];
        if (n.contains("extras") && n["extras"]["kelvarn"] == kelvarn)
            out.push_back(int(i));
    }
    return out;
}

TEST(Scene, CarriesTheMarkersTheCompilerLooksFor) {
    const json& doc = Scene().w.document();
    EXPECT_EQ(doc["scenes"][0]["extras"]["kelvarn"]["up"], "z");
    EXPECT_EQ(doc["scenes"][0]["extras"]["kelvarn"]["lights"], "engine");
    EXPECT_EQ(NodesWith(doc, "world").size(), 1u);
    EXPECT_EQ(NodesWith(doc, "emitter").size(), 1u);
    ASSERT_EQ(NodesWith(doc, "target").size(), 1u);
    int cameras = 0;
    for (const json& n : doc["nodes"])
        cameras += n.contains("camera");
    EXPECT_EQ(cameras, 1);
    EXPECT_GE(doc["extensions"]["KHR_lights_punctual"]["lights"].size(), 5u);
    // The emitter sits on the brazier: particles are born at the world origin.
    int emitter = NodesWith(doc, "emitter")[0];
    EXPECT_FALSE(doc["nodes"][size_t(emitter)].contains("translation"));

    int mirrors = 0, clouds = 0;
    for (const json& m : doc["materials"]) {
        if (!m.contains("extras"))
            continue;
        const json& k = m["extras"]["kelvarn"];
        mirrors += k.value("mirror", false);
        clouds += k.value("texture0", "") == "CloudGen.bmp";
    }
    EXPECT_EQ(mirrors, 1);
    EXPECT_EQ(clouds, 1);
}

TEST(Scene, WorldStaysSmallEnoughToBakeQuickly) {
    EXPECT_GT(Scene().worldTriangles, 1000u);
    EXPECT_LT(Scene().worldTriangles, 6000u);
}

// The world's triangles, gathered from the meshes below the world node.
std::vector<std::array<Vec3, 3>> WorldTriangles(const GltfWriter& w) {
    const json& doc = w.document();
    std::vector<std::array<Vec3, 3>> out;
    int world = NodesWith(doc, "world")[0];
    // Visits direct children only and applies no node transform, so the mesh positions must
    // already be in world coordinates, and each child must carry a mesh.
    for (int child : doc["nodes"][size_t(world)]["children"]) {
        const json& mesh = doc["meshes"][doc["nodes"][size_t(child)]["mesh"].get<size_t>()];
        for (const json& prim : mesh["primitives"]) {
            std::vector<float> pos = Floats(w, prim["attributes"]["POSITION"]);
            const json& acc = doc["accessors"][prim["indices"].get<size_t>()];
            const json& view = doc["bufferViews"][acc["bufferView"].get<size_t>()];
            std::vector<uint32_t> idx(view["byteLength"].get<size_t>() / 4);
            std::memcpy(idx.data(), w.buffer().data() + view["byteOffset"].get<size_t>(),
                        idx.size() * 4);
            // An incomplete triple at the end is dropped: 7 indices give 2 triangles.
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                std::array<Vec3, 3> tri;
                for (int k = 0; k < 3; ++k) {
                    size_t v = idx[t + size_t(k)] * 3;
                    tri[size_t(k)] = {pos[v], pos[v + 1], pos[v + 2]};
                }
                out.push_back(tri);
            }
        }
    }
    return out;
}

// Projects `p` onto the triangle's plane; if the projection falls inside, the distance is the
// height above the plane, otherwise it is that to the nearest edge. For corners (0,0,0), (1,0,0),
// (0,1,0) and p = (2,0,3) the projection (2,0,0) is outside, the nearest edge point is (1,0,0),
// and the result is the square root of 10, about 3.16.
float DistanceToTriangle(Vec3 p, const std::array<Vec3, 3>& t) {
    Vec3 a = t[0], b = t[1], c = t[2];
    Vec3 n = Normalize(Cross(b - a, c - a));
    float d = Dot(p - a, n);
    Vec3 q = p - n * d;
    // Inside when q lies on the inner side of all three edges.
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        Vec3 e0 = t[size_t(i)], e1 = t[size_t((i + 1) % 3)];
        // `n` comes from the same corner order as the edges, so the sign test holds for either
        // winding. A point exactly on an edge gives 0 and counts as inside.
        if (Dot(Cross(e1 - e0, q - e0), n) < 0)
            inside = false;
    }
    if (inside)
        return std::abs(d);
    float best = 1e30f;
    for (int i = 0; i < 3; ++i) {
        Vec3 e0 = t[size_t(i)], e1 = t[size_t((i + 1) % 3)];
        Vec3 e = e1 - e0;
        // The clamp keeps the nearest point on the edge itself, so positions past an end measure
        // to the corner.
        float s = std::clamp(Dot(p - e0, e) / Dot(e, e), 0.f, 1.f);
        best = std::min(best, Length(p - (e0 + e * s)));
    }
    return best;
}

// The eye track as the demo evaluates it: Hermite segments between keys, the tangents
// scaled to each segment's length.
std::vector<Vec3> EyeEveryTick(const GltfWriter& w, float& lastKey) {
    const json& doc = w.document();
    const json& anim = doc["animations"][0];
    int camera = -1;
    for (size_t i = 0; i < doc["nodes"].size(); ++i)
        if (doc["nodes"][i].contains("camera"))
            camera = int(i);
    for (const json& ch : anim["channels"]) {
        // The first channel that targets the camera node is read as the eye track, so its position
        // channel must come before any other channel on that node.
        if (ch["target"]["node"] != camera)
            continue;
        const json& s = anim["samplers"][ch["sampler"].get<size_t>()];
        EXPECT_EQ(s["interpolation"], "CUBICSPLINE");
        std::vector<float> t = Floats(w, s["input"]), o = Floats(w, s["output"]);
        lastKey = t.back();
        // CUBICSPLINE output holds three vectors per key: in-tangent (part 0), value (1) and
        // out-tangent (2). The value of key 2 starts at float (2 * 3 + 1) * 3 = 21.
        auto at = [&](size_t k, int part) {
            size_t i = (k * 3 + size_t(part)) * 3;
            return Vec3{o[i], o[i + 1], o[i + 2]};
        };
        std::vector<Vec3> eye;
        size_t k = 0;
        // 4500 ticks at 40 per second are 112.5 seconds. Both ends are included, so the result has
        // 4501 points and its index is the tick number.
        for (int tick = 0; tick <= 4500; ++tick) {
            float time = float(tick) / 40;
            // `k` only moves forward, as time does. The bound stops it at the last segment, so key
            // k + 1 exists and the final tick evaluates that segment at s01 = 1.
            while (k + 2 < t.size() && time >= t[k + 1])
                ++k;
            float span = t[k + 1] - t[k], s01 = (time - t[k]) / span;
            float s2 = s01 * s01, s3 = s2 * s01;
            eye.push_back(at(k, 1) * (2 * s3 - 3 * s2 + 1) + at(k + 1, 1) * (3 * s2 - 2 * s3) +
                          at(k, 2) * ((s3 - 2 * s2 + s01) * span) +
                          at(k + 1, 0) * ((s3 - s2) * span));
        }
        return eye;
    }
    ADD_FAILURE() << "no camera track";
    return {};
}

TEST(CameraPath, KeysOnWholeTicksAndCoveringTheDemo) {
    const json& doc = Scene().w.document();
    for (const json& s : doc["animations"][0]["samplers"]) {
        std::vector<float> t = Floats(Scene().w, s["input"]);
        for (size_t i = 0; i < t.size(); ++i) {
            float ticks = t[i] * 40;
            EXPECT_NEAR(ticks, std::round(ticks), 1e-3f);
            if (i > 0) {
                // Rounding before subtracting keeps float error out of the comparison. The
                // one-tick minimum rules out repeated or reversed keys, which would give
                // EyeEveryTick a zero or negative span.
                EXPECT_GE(std::round(ticks) - std::round(t[i - 1] * 40), 1.f);
            }
        }
    }
    float last = 0;
    EyeEveryTick(Scene().w, last);
    EXPECT_FLOAT_EQ(last, 112.5f);
}

TEST(CameraPath, NeverComesNearerToTheWorldThanTheNearPlane) {
    float last = 0;
    std::vector<Vec3> eye = EyeEveryTick(Scene().w, last);
    std::vector<std::array<Vec3, 3>> tris = WorldTriangles(Scene().w);
    // Without triangles the closest distance would stay at 1e30 and the test would pass having
    // compared nothing.
    ASSERT_FALSE(tris.empty());
    // Reported as runs of ticks, each with its closest approach.
    std::string report;
    int runStart = -1;
    float runClosest = 1e30f;
    Vec3 runEye{};
    // Runs one step past the last tick. That extra step counts as far away, which closes and
    // reports a run still open at the end.
    for (size_t tick = 0; tick <= eye.size(); ++tick) {
        float closest = 1e30f;
        if (tick < eye.size())
            for (const auto& tri : tris)
                closest = std::min(closest, DistanceToTriangle(eye[tick], tri));
        bool tooNear = closest < 60.f;
        if (tooNear && runStart < 0) {
            runStart = int(tick);
            runClosest = 1e30f;
        }
        if (tooNear && closest < runClosest) {
            runClosest = closest;
            runEye = eye[tick];
        }
        if (!tooNear && runStart >= 0) {
            report += "ticks " + std::to_string(runStart) + "-" + std::to_string(tick - 1) + ": " +
                      std::to_string(runClosest) + " units at (" + std::to_string(runEye.x) + ", " +
                      std::to_string(runEye.y) + ", " + std::to_string(runEye.z) + ")\n";
            runStart = -1;
        }
    }
    EXPECT_TRUE(report.empty()) << report;
}

// The moving sculptures sweep known volumes: the rings and stones around the crystal, the
// pendulum across the nave under its beam. The eye keeps out of both.
TEST(CameraPath, KeepsClearOfTheMovingSculptures) {
    float last = 0;
    std::vector<Vec3> eye = EyeEveryTick(Scene().w, last);
    for (size_t tick = 0; tick < eye.size(); ++tick) {
        Vec3 e = eye[tick];
        // The forbidden volume is an upright cylinder around the crystal's axis, radius 380 and up
        // to height 280; above that the eye may cross the axis.
        float fromAxis = std::hypot(e.x - kCrystalCentre.x, e.y - kCrystalCentre.y);
        EXPECT_FALSE(fromAxis < 380 && e.z < 280) << "orrery at tick " << tick;
        // The pendulum sweeps a sector of radius 600 (pivot to the weight's tip), 0.56 rad
        // either side of straight down, in the plane x = pivot; 115 covers the weight's
        // radius and the near plane.
        float dy = std::abs(e.y), dz = kPendulumPivot.z - e.z;
        float r = std::hypot(dy, dz), angle = std::atan2(dy, dz);
        float away;
        // Within the swing angle only the distance beyond the tip counts: at r = 700 the eye is
        // 100 away, which is under 115 and fails if x is also close.
        if (angle <= 0.56f) {
            away = std::max(0.f, r - 600);
        } else {
            // Outside the angle the nearest point lies on the sector's straight border, so the eye
            // is projected onto that ray. The clamp makes the pivot the nearest point for an eye
            // above it.
            float along = std::clamp(dy * std::sin(0.56f) + dz * std::cos(0.56f), 0.f, 600.f);
            away = std::hypot(dy - along * std::sin(0.56f), dz - along * std::cos(0.56f));
        }
        bool inSwing = std::abs(e.x - kPendulumPivot.x) < 115 && away < 115;
        EXPECT_FALSE(inSwing) << "pendulum at tick " << tick;
    }
}

} // namespace
