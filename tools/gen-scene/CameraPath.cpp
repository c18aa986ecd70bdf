#include "tools/gen-scene/Temple.h"

#include <vector>

namespace kelvarn::scene {

// intro, colonnade, mirror, altar, lights, sculptures, outro, end
const float kChapterStart[8] = {0, 12.5f, 25, 40, 62.5f, 82.5f, 100, 112.5f};

namespace {

struct Key {
    float time;
    Vec3 eye, target;
};

// The flight: the hall from above, the north colonnade, low over the pool, around the
// brazier while its sparks fly, past the four lamps, around the orrery and the pendulum,
// and up out of the open nave at the end.
const Key kKeys[] = {
    // intro: from high over the east end, down the nave
    {0.0f, {1500, -350, 850}, {0, 0, -200}},
    {6.0f, {1000, 380, 680}, {-200, 0, -150}},
    // colonnade: along the north arcade, looking through the arches
    {12.5f, {760, 300, 260}, {-600, 540, 160}},
    {18.5f, {250, 230, 140}, {-1000, 470, 100}},
    // mirror: down to the pool and across it, then turning back east
    {25.0f, {-500, -250, 60}, {-1100, 200, -240}},
    {29.0f, {-1000, -230, -90}, {-1350, 100, -200}},
    {33.0f, {-1260, -100, -140}, {-400, 120, -200}},
    {37.0f, {-1180, 220, -100}, {-400, -150, -180}},
    // altar: circling the brazier while the sparks rise
    {40.0f, {-950, 260, 60}, {0, 0, -60}},
    {44.0f, {-700, 300, 100}, {0, 0, 40}},
    {48.0f, {-350, -380, 150}, {0, 0, 40}},
    {52.0f, {220, -400, 70}, {0, 0, 60}},
    {56.0f, {500, 0, 200}, {0, 0, 60}},
    {60.0f, {250, 450, 300}, {0, 0, 40}},
    // lights: from lamp to lamp
    {62.5f, {-100, 420, 250}, {-560, 400, 160}},
    {65.5f, {-250, 200, 140}, {-560, 400, 160}},
    {69.0f, {-450, -100, 120}, {-560, -400, 160}},
    {73.0f, {0, -180, 170}, {560, -400, 160}},
    {77.0f, {250, 100, 200}, {560, 400, 160}},
    {80.0f, {420, 230, 170}, {800, 0, 100}},
    // sculptures: around the orrery, past the pendulum and up over them
    {82.5f, {600, 200, 150}, {1050, 0, 40}},
    {85.0f, {650, -250, 120}, {1050, 0, 40}},
    {87.5f, {900, -380, 100}, {1050, 0, 40}},
    {91.0f, {1250, -360, 270}, {1250, 0, 100}},
    {95.5f, {1150, 250, 650}, {1050, 0, 40}},
    // outro: up and out of the open nave
    {100.0f, {800, 350, 500}, {1050, 0, 40}},
    {106.0f, {700, -300, 780}, {-600, 0, 0}},
    {112.5f, {-200, -150, 880}, {-1400, 0, 100}},
};

// Catmull-Rom tangents for uneven key times, in units per second; still at both ends.
VectorTrack Smooth(const std::vector<float>& t, const std::vector<Vec3>& p) {
    VectorTrack track;
    track.cubic = true;
    track.times = t;
    track.values = p;
    for (size_t i = 0; i < p.size(); ++i) {
        if (i == 0 || i + 1 == p.size()) {
            track.tangents.push_back({});
            continue;
        }
        track.tangents.push_back((p[i + 1] - p[i - 1]) * (1.f / (t[i + 1] - t[i - 1])));
    }
    return track;
}

} // namespace

void AddCameraPath(GltfWriter& w) {
    std::vector<float> times;
    std::vector<Vec3> eyes, targets;
    for (const Key& k : kKeys) {
        times.push_back(k.time);
        eyes.push_back(k.eye);
        targets.push_back(k.target);
    }
    int camera = w.node("Camera", kKeys[0].eye);
    w.setCamera(camera, w.camera(0.7853982f, 50, 8000, 4.f / 3.f));
    w.animateTranslation(camera, Smooth(times, eyes));
    int target = w.node("CameraTarget", kKeys[0].target, {}, "target");
    w.animateTranslation(target, Smooth(times, targets));
    w.addRoot(camera);
    w.addRoot(target);
}

} // namespace kelvarn::scene
