// A mirror on the real offscreen device: the reflection shows only inside the mirror, and what it
// shows is the room as a camera at the mirrored eye sees it, turned left for right.
#include "tests/render/RenderTestSupport.h"
#include "tools/render/OffscreenEngine.h"
#include "tools/render/Png.h"

#include <cmath>
#include <cstdlib>

namespace kelvarn::rendertest {
namespace {

namespace sf = kelvarn::scenefile;

constexpr UINT kWidth = 160, kHeight = 120;

// The fixture room with only its box and its mirror (or the box alone) among the nodes; the box
// stands off the middle, so the room does not look the same turned left for right. The mirror's
// picture is black with an alpha of 1, so a mirror pixel is the reflection alone (darkened by at
// most one level; a picture whose alpha is all 0 counts as opaque); every material glows fully, so
// the picture does not depend on lighting.
sf::SceneDesc MirrorRoom(bool withMirror) {
    sf::SceneDesc scene = renderfixture::RoomScene();
    for (sf::MaterialDesc& m : scene.materials) {
        m.emissive = {1, 1, 1};
    }
    std::vector<sf::NodeDesc> nodes;
    for (sf::NodeDesc& n : scene.nodes) {
        const bool isMirror = n.type == kNodeMesh && n.mesh.materialIndex == 4;
        if (n.type == kNodeGroup || (withMirror && isMirror)) {
            nodes.push_back(std::move(n));
        }
    }
    scene.nodes = std::move(nodes);
    scene.camera.eyeKeys.clear();
    return scene;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> ClearMirrorPictures() {
    auto pictures = renderfixture::RoomPictures();
    for (auto& [name, bytes] : pictures) {
        if (name == "Mirror.tga") {
            bytes = renderfixture::EncodeTga32(renderfixture::SolidPicture(64, 64, 0, 0, 0, 1));
        }
    }
    return pictures;
}

struct Frame {
    std::vector<uint32_t> pixels;
    D3DXVECTOR3 eyeAfter, directionAfter;
    D3DXMATRIX viewProjection;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * kWidth + x]; }
};

Frame Render(bool withMirror, D3DXVECTOR3 eye, D3DXVECTOR3 target) {
    ScratchFolder folder;
    std::string error;
    EXPECT_TRUE(renderfixture::WriteDataFolder(folder.path(), MirrorRoom(withMirror),
                                               ClearMirrorPictures(), "", error))
        << error;
    auto e = std::make_unique<Engine>();
    Frame frame;
    {
        render::OffscreenEngine run(*e, kWidth, kHeight, 2);
        EXPECT_TRUE(run.hasDevice());
        run.advanceTick(); // the clouds
        const D3DXVECTOR3 up(0, 0, 1);
        e->eyePosition = eye;
        e->lookAtPoint = target;
        const D3DXVECTOR3 d = target - eye;
        D3DXVec3Normalize(&e->viewDirection, &d);
        D3DXMatrixLookAtRH(&e->viewMatrix, &eye, &target, &up);
        run.renderFrame();
        run.renderFrame();
        UINT w = 0, h = 0;
        kelvarn::ReadBackBuffer(e->device, frame.pixels, &w, &h);
        frame.eyeAfter = e->eyePosition;
        frame.directionAfter = e->viewDirection;
        D3DXMatrixMultiply(&frame.viewProjection, &e->viewMatrix, &e->projectionMatrix);
    }
    return frame;
}

int Difference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 255) -
                                       static_cast<int>((b >> shift) & 255)));
    }
    return most;
}

TEST(MirrorPicture, ReflectionOnlyInsideAndSeenFromTheMirroredEye) {
    const D3DXVECTOR3 eye(0, 0, 200), target(-1, 0, 200);
    const Frame mirrored = Render(true, eye, target);
    const Frame plain = Render(false, eye, target);
    // The mirror plane is x = -590: the mirrored eye is at x = -1180, looking along +x.
    const Frame fromBehind = Render(false, D3DXVECTOR3(-1180, 0, 200), D3DXVECTOR3(-1179, 0, 200));
    ASSERT_EQ(mirrored.pixels.size(), size_t{kWidth} * kHeight);
    // KELVARN_TEST_PICTURES=DIR keeps the three pictures for a look.
    if (const char* dir = std::getenv("KELVARN_TEST_PICTURES")) {
        const std::string base = std::string(dir) + "/mirror-";
        render::WriteBgraAsPng(base + "mirrored.png", mirrored.pixels.data(), kWidth, kHeight,
                               kWidth * 4);
        render::WriteBgraAsPng(base + "plain.png", plain.pixels.data(), kWidth, kHeight,
                               kWidth * 4);
        render::WriteBgraAsPng(base + "from-behind.png", fromBehind.pixels.data(), kWidth, kHeight,
                               kWidth * 4);
    }

    EXPECT_EQ(std::memcmp(&mirrored.eyeAfter, &eye, sizeof eye), 0);
    const D3DXVECTOR3 direction(-1, 0, 0);
    EXPECT_EQ(std::memcmp(&mirrored.directionAfter, &direction, sizeof direction), 0);

    // The mirror's rectangle on the screen, from its corners.
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (D3DXVECTOR3 corner : {D3DXVECTOR3(-590, 250, 40), D3DXVECTOR3(-590, -250, 340)}) {
        D3DXVECTOR3 c;
        D3DXVec3TransformCoord(&c, &corner, &mirrored.viewProjection);
        const float sx = (c.x + 1) * 0.5f * kWidth, sy = (1 - c.y) * 0.5f * kHeight;
        left = std::min(left, sx);
        right = std::max(right, sx);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy);
    }
    ASSERT_GT(right - left, 60.0f);
    ASSERT_GT(bottom - top, 40.0f);

    // Outside the mirror (two pixels clear of its edge) the frame is the frame without a mirror.
    size_t outside = 0, outsideMismatch = 0, inside = 0, changed = 0;
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            if (px < left - 2 || px > right + 2 || py < top - 2 || py > bottom + 2) {
                ++outside;
                outsideMismatch += mirrored.at(x, y) != plain.at(x, y);
            } else if (px > left + 2 && px < right - 2 && py > top + 2 && py < bottom - 2) {
                ++inside;
                changed += Difference(mirrored.at(x, y), plain.at(x, y)) > 16;
            }
        }
    }
    EXPECT_EQ(outsideMismatch, 0u) << "of " << outside << " pixels outside the mirror";
    // Inside, the reflection replaces the wall the mirror hangs on...
    EXPECT_GT(changed, inside / 2);

    // ...with the room as seen from behind the mirror, left for right. Pixel centres lie on
    // integer coordinates, so turning the screen round maps column x to column width - x.
    auto mismatches = [&](bool flip) {
        size_t count = 0;
        for (int y = 0; y < static_cast<int>(kHeight); ++y) {
            for (int x = 1; x < static_cast<int>(kWidth); ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                if (px > left + 2 && px < right - 2 && py > top + 2 && py < bottom - 2) {
                    const uint32_t other =
                        fromBehind.at(flip ? static_cast<int>(kWidth) - x : x, y);
                    count += Difference(mirrored.at(x, y), other) > 3;
                }
            }
        }
        return count;
    };
    EXPECT_LE(mismatches(true), inside / 100) << "of " << inside << " pixels inside the mirror";
    // Not turned round it is another picture: the box stands on the other side.
    EXPECT_GT(mismatches(false), inside / 10);
}

} // namespace
} // namespace kelvarn::rendertest
