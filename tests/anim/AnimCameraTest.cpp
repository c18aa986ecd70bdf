// The camera: default points, independent tracks, the fixed up vector and the zero direction.
#include "AnimFixtures.h"

#include <gtest/gtest.h>

namespace {

struct CameraCase {
    const char* name;
    uint32_t tick;
    D3DXVECTOR3 eye;
    D3DXVECTOR3 target;
};

TEST(Camera, FollowsEachTrackOnItsOwn) {
    // The eye moves from tick 0 to 40; the target has one key at tick 100.
    std::vector<VectorKey> eyeKeys = VectorKeys({{0, {0, 0, 0}}, {40, {100, 0, 0}}});
    std::vector<VectorKey> targetKeys = VectorKeys({{100, {0, 50, 0}}});
    const CameraCase cases[] = {
        {"start", 0, {0, 0, 0}, {0, 10, 0}},
        {"eye half way, target at its default", 20, {50, 0, 0}, {0, 10, 0}},
        {"eye at its last key", 60, {100, 0, 0}, {0, 10, 0}},
        {"target at its key", 100, {100, 0, 0}, {0, 50, 0}},
    };
    auto e = NewEngine();
    e->cameraEye = {-5, -5, -5};
    e->cameraTarget = {0, 10, 0};
    e->eyeKeys = eyeKeys.data();
    e->eyeKeyCount = 2;
    e->targetKeys = targetKeys.data();
    e->targetKeyCount = 1;
    for (const CameraCase& c : cases) {
        e->tickCount = c.tick;
        e->updateCamera();
        EXPECT_NEAR(e->eyePosition.x, c.eye.x, 1e-3f) << c.name;
        EXPECT_EQ(e->lookAtPoint, c.target) << c.name;
        D3DXMATRIX expected;
        const D3DXVECTOR3 up(0, 0, 1);
        D3DXMatrixLookAtRH(&expected, &e->eyePosition, &e->lookAtPoint, &up);
        EXPECT_EQ(e->viewMatrix, expected) << c.name;
        D3DXVECTOR3 direction = c.target - e->eyePosition;
        D3DXVec3Normalize(&direction, &direction);
        EXPECT_NEAR(e->viewDirection.x, direction.x, 1e-5f) << c.name;
        EXPECT_NEAR(e->viewDirection.y, direction.y, 1e-5f) << c.name;
    }
    e->eyeKeys = e->targetKeys = nullptr;
}

TEST(Camera, WithoutKeysLooksFromTheDefaults) {
    auto e = NewEngine();
    e->cameraEye = {0, -100, 0};
    e->cameraTarget = {0, 0, 0};
    e->tickCount = 1234;
    e->updateCamera();
    EXPECT_EQ(e->eyePosition, e->cameraEye);
    EXPECT_EQ(e->lookAtPoint, e->cameraTarget);
    EXPECT_NEAR(e->viewDirection.y, 1.0f, 1e-6f);
    // Right-handed, +Z up: the target lies in front (negative view z), the world z axis maps to
    // the view's y axis, so there is no roll.
    D3DXVECTOR3 v;
    const D3DXVECTOR3 target(0, 0, 0), above(0, -100, 10);
    D3DXVec3TransformCoord(&v, &target, &e->viewMatrix);
    EXPECT_NEAR(v.z, -100.0f, 1e-3f);
    D3DXVec3TransformCoord(&v, &above, &e->viewMatrix);
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_NEAR(v.y, 10.0f, 1e-4f);
}

TEST(Camera, EyeOnTheTargetGivesAZeroDirection) {
    auto e = NewEngine();
    e->cameraEye = e->cameraTarget = {3, 4, 5};
    e->updateCamera();
    EXPECT_EQ(e->viewDirection, D3DXVECTOR3(0, 0, 0));
}

} // namespace
