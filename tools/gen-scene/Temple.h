// The demo's scene: a temple hall at dusk under a drifting cloud layer.
//
// Layout, in units, +Z up, the brazier's bowl at the world origin (where the particles are
// born): the hall runs along X from -1600 to 1600 and along Y from -1000 to 1000, its floor at
// kFloor. Two arcades at y = +-kArcadeY divide the nave, open to the sky, from the roofed
// aisles. A reflecting pool lies in the west of the nave, the stepped dais with the brazier in
// the middle, the sculptures (a floating crystal in rotating rings, orbiting stones, a
// pendulum) in the east.
#pragma once

#include "tools/gen-scene/Gltf.h"

namespace kelvarn::scene {

constexpr float kFloor = -240;
constexpr float kHallX = 1600, kHallY = 1000;
constexpr float kArcadeY = 560;         // centre line of each arcade
constexpr float kArcadeHalf = 55;       // half its thickness
constexpr float kColumnStep = 350;      // column spacing along X
constexpr float kSpring = kFloor + 600; // top of the capitals, where the arches spring
constexpr float kArcadeTop = kFloor + 800;
constexpr float kWallTop = kFloor + 880;
constexpr float kSkyZ = 1100;
// The pool: its opening in the floor, and the mirror a little below the floor.
constexpr float kPoolX0 = -1350, kPoolX1 = -750, kPoolY = 300;
constexpr float kMirrorZ = kFloor - 10;
constexpr Vec3 kCrystalCentre{1050, 0, 40};
constexpr Vec3 kPendulumPivot{1400, 0, kArcadeTop - 60};
// The four lamp stands around the dais.
constexpr float kLampX = 560, kLampY = 400, kLampTop = kFloor + 340;

struct Materials {
    int floor, wall, marble, bronze, basalt, wood, coals, sky, mirror, crystal;
};

Materials AddMaterials(GltfWriter& w);
// The static world: every mesh below the returned node is baked into the BSP tree.
int AddHall(GltfWriter& w, const Materials& m);
// The moving sculptures, the mirror, the lights and the particle emitter.
void AddSculptures(GltfWriter& w, const Materials& m);
// The camera and its target, flown through the chapters of the demo.
void AddCameraPath(GltfWriter& w);

// Seconds at which the camera's chapters begin; the music's sections begin with them.
extern const float kChapterStart[8];

} // namespace kelvarn::scene
