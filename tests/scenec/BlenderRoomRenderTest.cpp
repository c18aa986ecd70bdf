// The Blender room compiled at 100 units per metre and run by the demo's own offscreen start-up
// and frame, as kelvarn-render runs it: the camera looks at the target, the floor is bright
// where the lamp stands and darker away from it and in the pillar's shadow, and the cube turns.
#include "tests/render/RenderFixture.h"
#include "tests/scenec/BlenderRoom.h"
#include "tests/scenec/GltfFixture.h"
#include "tools/render/OffscreenEngine.h"
#include "tools/render/Png.h"
#include "tools/scene/Pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace kelvarn::scenec::test {
namespace {

constexpr UINT kWidth = 640, kHeight = 360;

struct Frame {
    std::vector<uint32_t> pixels;
    D3DXMATRIX viewProjection;
    D3DXVECTOR3 eye, lookAt;

    // Mean brightness (0..255, all three channels) of the square of 2 r + 1 pixels around the
    // world point p.
    double Around(Vec3 p, int r) const {
        D3DXVECTOR3 world(float(p.x), float(p.y), float(p.z)), c;
        D3DXVec3TransformCoord(&c, &world, &viewProjection);
        int x = int((c.x + 1) * 0.5f * kWidth), y = int((1 - c.y) * 0.5f * kHeight);
        EXPECT_TRUE(x - r >= 0 && y - r >= 0 && x + r < int(kWidth) && y + r < int(kHeight))
            << p.x << " " << p.y << " " << p.z << " is not on the screen";
        double sum = 0;
        int count = 0;
        for (int v = std::max(0, y - r); v <= std::min(int(kHeight) - 1, y + r); ++v)
            for (int u = std::max(0, x - r); u <= std::min(int(kWidth) - 1, x + r); ++u, ++count) {
                uint32_t px = pixels[size_t(v) * kWidth + u];
                sum += ((px >> 16) & 255) + ((px >> 8) & 255) + (px & 255);
            }
        return count ? sum / (3 * count) : 0;
    }
};

// The working directory for the demo's data while the object lives.
class DataFolder {
public:
    DataFolder() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.Path());
    }
    ~DataFolder() { std::filesystem::current_path(previous_); }
    const std::filesystem::path& Path() const { return dir_.Path(); }

private:
    TempDir dir_;
    std::filesystem::path previous_;
};

// Frames at the given ticks, each the second frame drawn at its tick (the first frame of a run
// draws the world without its dynamic lighting).
std::vector<Frame> RenderRoom(std::initializer_list<uint32_t> ticks) {
    SourceScene scene = ImportBlenderRoom();
    scenefile::SceneDesc desc = CompileBlenderRoom(scene);
    // The engine's own pictures (flare, particle, splash) from the render fixture.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
    for (auto& [name, bytes] : renderfixture::RoomPictures())
        if (name == "Light.Bmp" || name == "Particle.Bmp" || name == "Eiche.bmp")
            pictures.emplace_back(name, bytes);
    for (const Picture& p : scene.pictures)
        pictures.emplace_back(p.name, LoadPictureBytes(p));

    DataFolder folder;
    std::string error;
    EXPECT_TRUE(renderfixture::WriteDataFolder(folder.Path(), desc, pictures, "", error)) << error;
    auto e = std::make_unique<Engine>();
    std::vector<Frame> frames;
    render::OffscreenEngine run(*e, kWidth, kHeight, 2);
    EXPECT_TRUE(run.hasDevice());
    for (uint32_t tick : ticks) {
        while (e->tickCount < tick)
            run.advanceTick();
        run.renderFrame();
        run.renderFrame();
        Frame f;
        UINT w = 0, h = 0;
        kelvarn::ReadBackBuffer(e->device, f.pixels, &w, &h);
        D3DXMatrixMultiply(&f.viewProjection, &e->viewMatrix, &e->projectionMatrix);
        f.eye = e->eyePosition;
        f.lookAt = e->lookAtPoint;
        frames.push_back(std::move(f));
    }
    return frames;
}

TEST(BlenderRoomPicture, TheLampLightsTheFloorThePillarShadowsItAndTheCubeTurns) {
    std::vector<Frame> frames = RenderRoom({100, 110});
    ASSERT_EQ(frames.size(), 2u);
    const Frame& f = frames[0];
    ASSERT_EQ(f.pixels.size(), size_t{kWidth} * kHeight);
    // KELVARN_TEST_PICTURES=DIR keeps the picture for a look.
    if (const char* dir = std::getenv("KELVARN_TEST_PICTURES"))
        render::WriteBgraAsPng(std::string(dir) + "/blender-room.png", f.pixels.data(), kWidth,
                               kHeight, kWidth * 4);

    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(f.eye[k], kRoomEye[k], 1e-3);
        EXPECT_NEAR(f.lookAt[k], kRoomTarget[k], 1e-3) << "the camera looks at the target";
    }

    // Floor points: near the lamp's foot, far from it on the same side of the pillar, behind
    // the pillar as the lamp sees it, and as far from the lamp but 30 degrees aside.
    Vec3 foot{kRoomLamp.x, kRoomLamp.y, 0};
    Vec3 toPillar = Normalize(kRoomPillar - foot);
    double along = Length(kRoomPillar - foot) + 110;
    double c = std::cos(-M_PI / 6), s = std::sin(-M_PI / 6);
    Vec3 aside{toPillar.x * c - toPillar.y * s, toPillar.x * s + toPillar.y * c, 0};
    double nearLamp = f.Around(foot + aside * 120, 12);
    double farFromLamp = f.Around(foot + aside * along, 12);
    double shadow = f.Around(foot + toPillar * along, 12);
    EXPECT_GT(nearLamp, farFromLamp * 2) << nearLamp << " " << farFromLamp;
    EXPECT_LT(nearLamp, 230) << "white beside the lamp";
    EXPECT_GT(farFromLamp, shadow * 1.4) << farFromLamp << " " << shadow;

    // Ten ticks, a sixteenth of a turn, later the cube has turned on the screen.
    double turned = 0;
    int count = 0;
    D3DXVECTOR3 centre(float(kRoomCube.x), float(kRoomCube.y), float(kRoomCube.z)), sc;
    D3DXVec3TransformCoord(&sc, &centre, &f.viewProjection);
    int cx = int((sc.x + 1) * 0.5f * kWidth), cy = int((1 - sc.y) * 0.5f * kHeight);
    for (int y = cy - 20; y <= cy + 20; ++y)
        for (int x = cx - 20; x <= cx + 20; ++x, ++count)
            turned += frames[0].pixels[size_t(y) * kWidth + x] !=
                      frames[1].pixels[size_t(y) * kWidth + x];
    EXPECT_GT(turned / count, 0.1) << "the cube stands still";
}

} // namespace
} // namespace kelvarn::scenec::test
