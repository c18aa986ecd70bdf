#include "tools/gen-scene/Temple.h"

#include <cmath>

namespace kelvarn::scene {

using nlohmann::json;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kEnd = 112.5f; // the demo's length in seconds

// A steady turn about `axis`, one revolution every `period` seconds, from `phase` turns.
RotationTrack Spin(Vec3 axis, float period, float phase = 0) {
    RotationTrack t;
    const int perTurn = 8; // 45 degrees a key: slerp takes the short way round
    float step = period / perTurn;
    for (float s = 0; s <= kEnd + step; s += step) {
        t.times.push_back(std::round(s * 40) / 40);
        t.values.push_back(AxisAngle(axis, 2 * kPi * (s / period + phase)));
    }
    return t;
}

MaterialDesc Material(const char* name, const char* picture, Vec3 emissive, float specular = 0,
                      float power = 0, json kelvarn = nullptr) {
    MaterialDesc d;
    d.name = name;
    d.picture = picture;
    d.emissive = emissive;
    d.specular = specular;
    d.power = power;
    d.kelvarn = std::move(kelvarn);
    return d;
}

} // namespace

Materials AddMaterials(GltfWriter& w) {
    Materials m{};
    m.floor = w.material(Material("FloorStone", "Floor.bmp", {0.62f, 0.6f, 0.57f}));
    m.wall = w.material(Material("WallStone", "Wall.png", {0.6f, 0.58f, 0.56f}));
    m.marble = w.material(Material("Marble", "Marble.jpg", {0.66f, 0.66f, 0.66f}));
    m.bronze = w.material(Material("Bronze", "Bronze.tga", {0.56f, 0.52f, 0.46f}, 0.6f, 24));
    m.basalt = w.material(Material("Basalt", "Basalt.png", {0.62f, 0.62f, 0.66f}));
    m.wood = w.material(Material("Wood", "Wood.bmp", {0.62f, 0.58f, 0.55f}));
    m.coals = w.material(Material("Embers", "Basalt.png", {1.0f, 0.5f, 0.2f}));
    m.sky = w.material(Material("Clouds", "", {1, 1, 1}, 0, 0, json{{"texture0", "CloudGen.bmp"}}));
    m.mirror = w.material(Material("PoolMirror", "Mirror.png", {0.5f, 0.52f, 0.56f}, 0.8f, 40,
                                   json{{"mirror", true}, {"texture1", "MirrorTint.tga"}}));
    m.crystal = w.material(Material("Crystal", "Crystal.png", {0.7f, 0.95f, 1.0f}, 0.8f, 40));
    return m;
}

void AddSculptures(GltfWriter& w, const Materials& m) {
    // The mirror: the surface of the pool, a little below the floor's opening and reaching a
    // little under its edges, so no crack shows between them.
    static Mesh mirror;
    const float e = 8;
    mirror.quadFacing({kPoolX0 - e, -kPoolY - e, kMirrorZ}, {kPoolX1 + e, -kPoolY - e, kMirrorZ},
                      {kPoolX1 + e, kPoolY + e, kMirrorZ}, {kPoolX0 - e, kPoolY + e, kMirrorZ},
                      {0, 0, 1}, 300);
    int mirrorNode = w.node("Mirror");
    w.setMesh(mirrorNode, w.mesh("Mirror", {{&mirror, m.mirror}}));
    w.addRoot(mirrorNode);

    // The orrery: a crystal hovering in three nested rings, stones circling it.
    static Mesh crystal, rings[3], stones[3];
    crystal.bipyramid(45, 95, 70, 8, 120);
    const float ringRadius[3] = {175, 145, 115};
    for (int i = 0; i < 3; ++i)
        rings[i].torus(ringRadius[i], 7, 28, 5, 160);
    for (int i = 0; i < 3; ++i)
        stones[i].rock(34 + 6 * float(i), 17u + uint32_t(i) * 31u, 120);

    int orrery = w.node("Orrery", kCrystalCentre);
    w.addRoot(orrery);
    int crystalNode = w.node("Crystal");
    w.setMesh(crystalNode, w.mesh("Crystal", {{&crystal, m.crystal}}));
    w.addChild(orrery, crystalNode);
    w.animateRotation(crystalNode, Spin({0, 0, 1}, 10));
    VectorTrack bob;
    for (float s = 0; s <= kEnd + 0.25f; s += 0.25f) {
        bob.times.push_back(s);
        bob.values.push_back({0, 0, 18 * std::sin(2 * kPi * s / 4)});
    }
    w.animateTranslation(crystalNode, bob);

    const Vec3 ringAxis[3] = {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    const float ringPeriod[3] = {9, 6, 4};
    int parent = orrery;
    for (int i = 0; i < 3; ++i) {
        std::string name = "Ring" + std::to_string(i + 1);
        int n = w.node(name);
        w.setMesh(n, w.mesh(name, {{&rings[i], m.bronze}}));
        w.animateRotation(n, Spin(ringAxis[i], ringPeriod[i]));
        w.addChild(parent, n);
        parent = n; // each ring turns inside the one around it
    }

    int orbit = w.node("Orbit");
    w.addChild(orrery, orbit);
    w.animateRotation(orbit, Spin({0, 0, 1}, 16));
    const Vec3 spinAxis[3] = {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        float a = 2 * kPi * float(i) / 3;
        Vec3 at{270 * std::cos(a), 270 * std::sin(a), -40 + 55 * float(i)};
        std::string name = "Stone" + std::to_string(i + 1);
        int n = w.node(name, at);
        w.setMesh(n, w.mesh(name, {{&stones[i], m.basalt}}));
        w.animateRotation(n, Spin(spinAxis[i], 5 + float(i), 0.1f * float(i)));
        w.addChild(orbit, n);
    }

    // The pendulum swings across the nave under its beam.
    static Mesh rod, weight;
    rod.box({-6, -6, -520}, {6, 6, 0}, 160, 0x0F);
    weight.bipyramid(55, 40, 40, 12, 160);
    int pendulum = w.node("Pendulum", kPendulumPivot);
    w.addRoot(pendulum);
    RotationTrack swing;
    for (float s = 0; s <= kEnd + 0.1f; s += 0.1f) {
        swing.times.push_back(std::round(s * 40) / 40);
        swing.values.push_back(AxisAngle({1, 0, 0}, 0.56f * std::sin(2 * kPi * s / 4.5f)));
    }
    w.animateRotation(pendulum, swing);
    int rodNode = w.node("Rod");
    w.setMesh(rodNode, w.mesh("Rod", {{&rod, m.bronze}}));
    w.addChild(pendulum, rodNode);
    int weightNode = w.node("Weight", {0, 0, -560});
    w.setMesh(weightNode, w.mesh("Weight", {{&weight, m.bronze}}));
    w.addChild(pendulum, weightNode);
    w.animateRotation(weightNode, Spin({0, 0, 1}, 3));

    // Lights: the brazier, the four lamps, the crystal's glow and the west window.
    struct Lamp {
        const char* name;
        Vec3 at, colour;
        float intensity, range;
    };
    const float lampZ = kLampTop + 12; // the flame, just above the cup
    // Full intensity keeps the flares bright (a flare is the light's colour); the ranges keep
    // each lamp's pool of light local in the bake.
    const Lamp lamps[] = {
        {"BrazierLight", {0, 0, 50}, {1.0f, 0.6f, 0.25f}, 1.0f, 1800},
        {"LampCrimson", {-kLampX, -kLampY, lampZ}, {1.0f, 0.3f, 0.25f}, 1.0f, 1300},
        {"LampAzure", {-kLampX, kLampY, lampZ}, {0.3f, 0.55f, 1.0f}, 1.0f, 1300},
        {"LampEmerald", {kLampX, -kLampY, lampZ}, {0.3f, 1.0f, 0.5f}, 1.0f, 1300},
        {"LampViolet", {kLampX, kLampY, lampZ}, {0.75f, 0.35f, 1.0f}, 1.0f, 1300},
        {"CrystalLight", kCrystalCentre, {0.45f, 0.9f, 1.0f}, 1.0f, 1100},
        {"WestWindow", {-kHallX + 150, 0, 420}, {1.0f, 0.85f, 0.65f}, 1.0f, 1800},
    };
    int lights = w.node("Lights");
    w.addRoot(lights);
    for (const Lamp& l : lamps) {
        int n = w.node(l.name, l.at);
        w.setLight(n, w.light({l.name, l.colour, l.intensity, l.range}));
        w.addChild(lights, n);
    }

    // The sparks rise from the brazier: the emitter's particles are born at the origin.
    w.addRoot(w.node("Sparks", {}, {}, "emitter"));
}

} // namespace kelvarn::scene
