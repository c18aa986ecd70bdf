#include "tools/gen-scene/Temple.h"

#include <algorithm>
#include <vector>

namespace kelvarn::scene {

namespace {

constexpr float kPi = 3.14159265f;

// Texture repeat lengths, in units per picture.
constexpr float kFloorRepeat = 400, kWallRepeat = 320, kMarbleRepeat = 240, kMetalRepeat = 160,
                kBasaltRepeat = 200, kWoodRepeat = 300, kSkyRepeat = 1800;

// One face of an arcade between two columns: the rectangle x0..x1 by kSpring..kArcadeTop in
// the plane y = y, less a half disc of radius r on (xm, kSpring). `facing` is +1 when the face
// looks toward +y.
void ArcadeFace(Mesh& m, float x0, float x1, float y, float r, int facing) {
    float xm = (x0 + x1) * 0.5f, h = kArcadeTop - kSpring;
    std::vector<float> angles;
    const int segments = 8;
    for (int i = 0; i <= segments; ++i)
        angles.push_back(kPi * float(segments - i) / float(segments));
    float corner = std::atan2(h, x1 - xm);
    angles.push_back(corner);
    angles.push_back(kPi - corner);
    std::sort(angles.begin(), angles.end(), [](float a, float b) { return a > b; });
    auto outer = [&](float a) {
        float c = std::cos(a), s = std::sin(a);
        float tx = std::abs(c) > 1e-6f ? (x1 - xm) / std::abs(c) : 1e9f;
        float tz = s > 1e-6f ? h / s : 1e9f;
        float t = std::min(tx, tz);
        return Vec3{xm + c * t, y, kSpring + s * t};
    };
    auto inner = [&](float a) { return Vec3{xm + std::cos(a) * r, y, kSpring + std::sin(a) * r}; };
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
        float a0 = angles[i], a1 = angles[i + 1];
        if (a0 - a1 < 1e-4f)
            continue;
        Vec3 p0 = inner(a0), p1 = inner(a1), q0 = outer(a0), q1 = outer(a1);
        m.polygonFacing({p0, p1, q1, q0}, {0, float(facing), 0}, kWallRepeat);
    }
}

// The underside of an arch: a half tube between the two faces, facing its axis.
void Intrados(Mesh& m, float xm, float y0, float y1, float r) {
    const int segments = 8;
    for (int i = 0; i < segments; ++i) {
        float a0 = kPi * float(i) / segments, a1 = kPi * float(i + 1) / segments;
        Vec3 p0{xm + std::cos(a0) * r, y0, kSpring + std::sin(a0) * r};
        Vec3 p1{xm + std::cos(a1) * r, y0, kSpring + std::sin(a1) * r};
        Vec3 q0{p0.x, y1, p0.z}, q1{p1.x, y1, p1.z};
        float am = (a0 + a1) * 0.5f;
        m.polygonFacing({p0, q0, q1, p1}, {-std::cos(am), 0, -std::sin(am)}, kWallRepeat);
    }
}

void Column(Mesh& marble, Mesh& bronze, Mesh& basalt, float x, float y) {
    basalt.box({x - 65, y - 65, kFloor}, {x + 65, y + 65, kFloor + 40}, kBasaltRepeat);
    marble.prism({x, y, 0}, 44, 38, kFloor + 40, kSpring - 40, 8, kMarbleRepeat);
    // The capital: a flaring bronze collar under a square abacus as wide as the arcade.
    bronze.prism({x, y, 0}, 40, 60, kSpring - 40, kSpring - 20, 8, kMetalRepeat);
    bronze.box({x - kArcadeHalf, y - kArcadeHalf, kSpring - 20},
               {x + kArcadeHalf, y + kArcadeHalf, kSpring}, kMetalRepeat, 0x1F);
}

void Arcade(Mesh& wall, Mesh& marble, Mesh& bronze, Mesh& basalt, float yc) {
    float y0 = yc - kArcadeHalf, y1 = yc + kArcadeHalf;
    int columns = int(2 * (kHallX - 200) / kColumnStep) + 1; // x = -1400 .. 1400
    float first = -(kHallX - 200);
    for (int i = 0; i < columns; ++i)
        Column(marble, bronze, basalt, first + kColumnStep * float(i), yc);
    for (int i = 0; i + 1 < columns; ++i) {
        float x0 = first + kColumnStep * float(i), x1 = x0 + kColumnStep;
        float r = kColumnStep * 0.5f - kArcadeHalf;
        ArcadeFace(wall, x0, x1, y0, r, -1);
        ArcadeFace(wall, x0, x1, y1, r, +1);
        Intrados(wall, (x0 + x1) * 0.5f, y0, y1, r);
    }
    // Solid piers join the arcade to the end walls; the top runs the whole length.
    wall.box({-kHallX, y0, kFloor}, {first - kArcadeHalf, y1, kSpring}, kWallRepeat, 0x0E);
    wall.box({-first + kArcadeHalf, y0, kFloor}, {kHallX, y1, kSpring}, kWallRepeat, 0x0D);
    wall.box({-kHallX, y0, kSpring}, {first, y1, kArcadeTop}, kWallRepeat, 0x0C);
    wall.box({-first, y0, kSpring}, {kHallX, y1, kArcadeTop}, kWallRepeat, 0x0C);
    wall.quadFacing({-kHallX, y0, kArcadeTop}, {kHallX, y0, kArcadeTop}, {kHallX, y1, kArcadeTop},
                    {-kHallX, y1, kArcadeTop}, {0, 0, 1}, kWallRepeat);
}

} // namespace

int AddHall(GltfWriter& w, const Materials& mat) {
    Mesh floor, wall, marble, bronze, basalt, wood, coals, sky;

    // Floor, with the opening of the pool.
    float F = kFloor;
    auto floorRect = [&](float x0, float y0, float x1, float y1) {
        floor.quadFacing({x0, y0, F}, {x1, y0, F}, {x1, y1, F}, {x0, y1, F}, {0, 0, 1},
                         kFloorRepeat);
    };
    floorRect(-kHallX, -kHallY, kPoolX0, kHallY);
    floorRect(kPoolX1, -kHallY, kHallX, kHallY);
    floorRect(kPoolX0, -kHallY, kPoolX1, -kPoolY);
    floorRect(kPoolX0, kPoolY, kPoolX1, kHallY);

    // The pool's kerb and its inner walls, down below the mirror.
    const float rim = 40, rimTop = F + 20, below = kMirrorZ - 20;
    basalt.box({kPoolX0 - rim, -kPoolY - rim, F}, {kPoolX1 + rim, -kPoolY, rimTop}, kBasaltRepeat,
               0x27);
    basalt.box({kPoolX0 - rim, kPoolY, F}, {kPoolX1 + rim, kPoolY + rim, rimTop}, kBasaltRepeat,
               0x2B);
    basalt.box({kPoolX0 - rim, -kPoolY, F}, {kPoolX0, kPoolY, rimTop}, kBasaltRepeat, 0x21);
    basalt.box({kPoolX1, -kPoolY, F}, {kPoolX1 + rim, kPoolY, rimTop}, kBasaltRepeat, 0x22);
    basalt.quadFacing({kPoolX0, -kPoolY, rimTop}, {kPoolX0, -kPoolY, below},
                      {kPoolX1, -kPoolY, below}, {kPoolX1, -kPoolY, rimTop}, {0, 1, 0},
                      kBasaltRepeat);
    basalt.quadFacing({kPoolX1, kPoolY, rimTop}, {kPoolX1, kPoolY, below}, {kPoolX0, kPoolY, below},
                      {kPoolX0, kPoolY, rimTop}, {0, -1, 0}, kBasaltRepeat);
    basalt.quadFacing({kPoolX0, kPoolY, rimTop}, {kPoolX0, kPoolY, below},
                      {kPoolX0, -kPoolY, below}, {kPoolX0, -kPoolY, rimTop}, {1, 0, 0},
                      kBasaltRepeat);
    basalt.quadFacing({kPoolX1, -kPoolY, rimTop}, {kPoolX1, -kPoolY, below},
                      {kPoolX1, kPoolY, below}, {kPoolX1, kPoolY, rimTop}, {-1, 0, 0},
                      kBasaltRepeat);

    // Outer walls: inside faces, tops and outside faces (seen from above at the start).
    const float t = 60;
    wall.box({-kHallX - t, -kHallY - t, F}, {kHallX + t, -kHallY, kWallTop}, kWallRepeat, 0x2F);
    wall.box({-kHallX - t, kHallY, F}, {kHallX + t, kHallY + t, kWallTop}, kWallRepeat, 0x2F);
    wall.box({-kHallX - t, -kHallY, F}, {-kHallX, kHallY, kWallTop}, kWallRepeat, 0x23);
    wall.box({kHallX, -kHallY, F}, {kHallX + t, kHallY, kWallTop}, kWallRepeat, 0x23);
    // A band of dark stone along the foot of the walls.
    basalt.box({-kHallX, kHallY - 20, F}, {kHallX, kHallY, F + 60}, kBasaltRepeat, 0x24);
    basalt.box({-kHallX, -kHallY, F}, {kHallX, -kHallY + 20, F + 60}, kBasaltRepeat, 0x28);

    // The arcades, with the aisles' coffered wooden ceilings and the roofs above them.
    Arcade(wall, marble, bronze, basalt, -kArcadeY);
    Arcade(wall, marble, bronze, basalt, kArcadeY);
    for (float side : {-1.f, 1.f}) {
        float ya = side * (kArcadeY + kArcadeHalf), yb = side * kHallY;
        float lo = std::min(ya, yb), hi = std::max(ya, yb);
        wood.quadFacing({-kHallX, lo, kArcadeTop - 40}, {-kHallX, hi, kArcadeTop - 40},
                        {kHallX, hi, kArcadeTop - 40}, {kHallX, lo, kArcadeTop - 40}, {0, 0, -1},
                        kWoodRepeat);
        for (float x = -kHallX + 200; x < kHallX; x += kColumnStep) // beams under the ceiling
            wood.box({x - 20, lo, kArcadeTop - 90}, {x + 20, hi, kArcadeTop - 40}, kWoodRepeat,
                     0x13 | 0x10);
        wall.quadFacing({-kHallX, lo, kArcadeTop}, {kHallX, lo, kArcadeTop},
                        {kHallX, hi, kArcadeTop}, {-kHallX, hi, kArcadeTop}, {0, 0, 1},
                        kWallRepeat);
    }

    // The dais: three steps up to the brazier, whose bowl's rim is the world origin.
    for (int step = 0; step < 3; ++step) {
        float half = 280 - 60 * float(step);
        basalt.box({-half, -half, F + 40 * float(step)}, {half, half, F + 40 * float(step + 1)},
                   kBasaltRepeat);
    }
    float daisTop = F + 120;
    bronze.prism({0, 0, 0}, 70, 44, daisTop, daisTop + 20, 8, kMetalRepeat, false, 2);
    basalt.prism({0, 0, 0}, 40, 34, daisTop + 20, -50, 8, kBasaltRepeat);
    bronze.prism({0, 0, 0}, 34, 96, -50, 0, 12, kMetalRepeat);
    bronze.prism({0, 0, 0}, 34, 90, -44, 4, 12, kMetalRepeat, true);
    bronze.prism({0, 0, 0}, 96, 90, 0, 4, 12, kMetalRepeat); // the lip
    coals.annulus({0, 0, 0}, 0, 62, -24, 12, true, kBasaltRepeat);

    // Lamp stands around the dais, a bronze cup on each.
    for (float sx : {-1.f, 1.f})
        for (float sy : {-1.f, 1.f}) {
            Vec3 c{sx * kLampX, sy * kLampY, 0};
            basalt.box({c.x - 40, c.y - 40, F}, {c.x + 40, c.y + 40, F + 30}, kBasaltRepeat);
            bronze.prism(c, 14, 10, F + 30, kLampTop - 30, 6, kMetalRepeat);
            bronze.prism(c, 10, 34, kLampTop - 30, kLampTop, 8, kMetalRepeat);
            bronze.prism(c, 10, 30, kLampTop - 26, kLampTop, 8, kMetalRepeat, true);
            bronze.annulus(c, 30, 34, kLampTop, 8, true, kMetalRepeat);
        }

    // The crystal's plinth, and the beam that carries the pendulum.
    basalt.prism(kCrystalCentre, 150, 130, F, F + 40, 10, kBasaltRepeat, false, 2);
    marble.prism(kCrystalCentre, 90, 80, F + 40, F + 110, 10, kMarbleRepeat, false, 2);
    wood.box({kPendulumPivot.x - 30, -kArcadeY + kArcadeHalf, kPendulumPivot.z},
             {kPendulumPivot.x + 30, kArcadeY - kArcadeHalf, kArcadeTop}, kWoodRepeat, 0x33);
    bronze.box({kPendulumPivot.x - 16, -16, kPendulumPivot.z - 24},
               {kPendulumPivot.x + 16, 16, kPendulumPivot.z}, kMetalRepeat, 0x1F);

    // Rose windows of glass at both ends of the nave, a hand's breadth in front of the walls.
    Mesh glass;
    for (float side : {-1.f, 1.f}) {
        std::vector<Vec3> rose;
        const int sides = 16;
        for (int i = 0; i < sides; ++i) {
            float a = 2 * kPi * float(i) / sides;
            rose.push_back({side * (kHallX - 3), 150 * std::cos(a), 420 + 150 * std::sin(a)});
        }
        glass.polygonFacing(rose, {-side, 0, 0}, 160);
    }

    // The cloud layer over the open nave, facing down.
    const float sx = 3600, sy = 2400;
    sky.quadFacing({-sx, -sy, kSkyZ}, {-sx, sy, kSkyZ}, {sx, sy, kSkyZ}, {sx, -sy, kSkyZ},
                   {0, 0, -1}, kSkyRepeat);

    // The lamps are the engine's own lights (colour x intensity, no falloff up to the range),
    // not candela: the bake keeps the look they were tuned for.
    w.sceneSetting("lights", "engine");
    // Dusk: a dim blue sky light through the open nave; the lamps do the rest.
    w.sceneSetting("ambient", {0.22, 0.22, 0.28});
    w.sceneSetting("occlusionDistance", 400);
    w.sceneSetting("bounce", 1.0);

    int world = w.node("Temple", {}, {}, "world");
    auto part = [&](const char* name, const Mesh& m, int material) {
        int n = w.node(name);
        w.setMesh(n, w.mesh(name, {{&m, material}}));
        w.addChild(world, n);
    };
    part("Floor", floor, mat.floor);
    part("Walls", wall, mat.wall);
    part("Columns", marble, mat.marble);
    part("Bronze", bronze, mat.bronze);
    part("DarkStone", basalt, mat.basalt);
    part("Ceilings", wood, mat.wood);
    part("Embers", coals, mat.coals);
    part("RoseWindows", glass, mat.crystal);
    part("Clouds", sky, mat.sky);
    w.addRoot(world);
    return world;
}

} // namespace kelvarn::scene
