// The tick update: cloud texture, camera, then the node hierarchy with its particle emitters.
//
// Track cursors: each track keeps the index of the segment it is in. Before a segment is
// evaluated the index moves past every key whose time the tick has reached, so an update that
// jumps over several keys evaluates the segment the tick lies in, and the segment parameter
// stays within [0, 1).
#include "GFX/Engine.h"
#include "platform/d3dx/d3dx8.h"

#include <cstring>

namespace {

// Advances keyIndex past every key whose time the tick has reached; returns false when the
// track has not started (the first key still lies ahead).
template <typename Key>
bool CatchUp(const Key* keys, uint32_t& keyIndex, uint32_t keyCount, uint32_t tick) {
    if (keyIndex >= keyCount) {
        keyIndex = keyCount - 1;
    }
    while (keyIndex + 1 < keyCount && keys[keyIndex + 1].time <= tick) {
        ++keyIndex;
    }
    return keys[keyIndex].time <= tick;
}

// Segment parameter from the key's time; invSpan 0 (a segment of no length) holds the key.
float SegmentParameter(uint32_t tick, uint32_t keyTime, float invSpan) {
    return (static_cast<float>(tick) - static_cast<float>(keyTime)) * invSpan;
}

constexpr float kRandomScale = 3.0518509e-05f; // 1 / 32767

// A value from base - spread to base + spread; r runs from -1 to 1 (in double, so the largest
// draw stays just below 1 rather than rounding onto it).
float RandomAround(float base, float spread) {
    const double r = 2.0 * NextRandom() * static_cast<double>(kRandomScale) - 1.0;
    return static_cast<float>(base + r * spread);
}

} // namespace

int Engine::updateTick() {
    const float x = static_cast<float>(tickCount % 500) * 0.002f;
    const uint16_t i = static_cast<uint16_t>((tickCount % 1500) / 500);
    updateCloudTexture(cloudTexture, noiseTextures, x, i);
    updateCamera();
    if (sceneRoot) {
        animateChildren(sceneRoot);
    }
    return 1;
}

int Engine::evaluateVectorTrack(const VectorKey* keys, uint32_t& keyIndex, uint32_t keyCount,
                                D3DXVECTOR3& out) {
    if (keyCount == 0 || !CatchUp(keys, keyIndex, keyCount, tickCount)) {
        return 0;
    }
    const VectorKey& k = keys[keyIndex];
    if (keyIndex == keyCount - 1) {
        out = k.value;
        return 1;
    }
    const VectorKey& n = keys[keyIndex + 1];
    const float s = SegmentParameter(tickCount, k.time, k.invSpan);
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h01 = 3 * s2 - 2 * s3;
    const float h10 = s3 - 2 * s2 + s;
    const float h11 = s3 - s2;
    out.x = h00 * k.value.x + h01 * n.value.x + h10 * k.outTangent.x + h11 * n.inTangent.x;
    out.y = h00 * k.value.y + h01 * n.value.y + h10 * k.outTangent.y + h11 * n.inTangent.y;
    out.z = h00 * k.value.z + h01 * n.value.z + h10 * k.outTangent.z + h11 * n.inTangent.z;
    return 1;
}

int Engine::evaluateRotationTrack(const QuaternionKey* keys, uint32_t& keyIndex, uint32_t keyCount,
                                  D3DXQUATERNION& out) {
    if (keyCount == 0 || !CatchUp(keys, keyIndex, keyCount, tickCount)) {
        return 0;
    }
    const QuaternionKey& k = keys[keyIndex];
    if (keyIndex == keyCount - 1) {
        out = k.value;
        return 1;
    }
    const QuaternionKey& n = keys[keyIndex + 1];
    D3DXQuaternionSlerp(&out, &k.value, &n.value, SegmentParameter(tickCount, k.time, k.invSpan));
    return 1;
}

int Engine::animateChildren(SceneNode* parent) {
    for (uint32_t i = 0; i < parent->childCount; ++i) {
        SceneNode& c = parent->children[i];
        D3DXVECTOR3 p = c.position;
        D3DXQUATERNION q = c.rotation;
        D3DXVECTOR3 v = c.scale;
        evaluateVectorTrack(c.positionKeys, c.positionKeyIndex, c.positionKeyCount, p);
        evaluateRotationTrack(c.rotationKeys, c.rotationKeyIndex, c.rotationKeyCount, q);
        evaluateVectorTrack(c.scaleKeys, c.scaleKeyIndex, c.scaleKeyCount, v);
        D3DXMATRIX r, t;
        D3DXMatrixScaling(&c.localMatrix, v.x, v.y, v.z);
        D3DXMatrixRotationQuaternion(&r, &q);
        D3DXMatrixTranslation(&t, p.x, p.y, p.z);
        D3DXMatrixMultiply(&c.localMatrix, &c.localMatrix, &r);
        D3DXMatrixMultiply(&c.localMatrix, &c.localMatrix, &t);
        D3DXMatrixMultiply(&c.worldMatrix, &c.localMatrix, &parent->worldMatrix);
        if (c.type == kNodeGroup) {
            animateChildren(&c);
        } else if (c.type == kNodeEmitter && c.emitter) {
            updateEmitter(&c);
        }
    }
    return 1;
}

int Engine::updateCamera() {
    D3DXVECTOR3 eye = cameraEye;
    D3DXVECTOR3 target = cameraTarget;
    const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
    evaluateVectorTrack(eyeKeys, eyeKeyIndex, eyeKeyCount, eye);
    evaluateVectorTrack(targetKeys, targetKeyIndex, targetKeyCount, target);
    eyePosition = eye;
    lookAtPoint = target;
    D3DXMatrixLookAtRH(&viewMatrix, &eye, &target, &up);
    const D3DXVECTOR3 direction = lookAtPoint - eyePosition;
    D3DXVec3Normalize(&viewDirection, &direction);
    return 1;
}

int Engine::updateEmitter(SceneNode* node) {
    Emitter& e = *node->emitter;
    if (e.startTick <= tickCount && tickCount <= e.endTick) {
        for (int32_t attempt = 0; attempt < e.emitPerTick; ++attempt) {
            if (e.liveCount >= e.capacity) {
                continue;
            }
            Particle& p = e.particles[e.liveCount];
            p.life = e.particleLife;
            p.position.x = RandomAround(e.positionBase.x, e.positionSpread.x);
            p.position.y = RandomAround(e.positionBase.y, e.positionSpread.y);
            p.position.z = RandomAround(e.positionBase.z, e.positionSpread.z);
            p.velocity.x = RandomAround(e.velocityBase.x, e.velocitySpread.x);
            p.velocity.y = RandomAround(e.velocityBase.y, e.velocitySpread.y);
            p.velocity.z = RandomAround(e.velocityBase.z, e.velocitySpread.z);
            p.acceleration.x = RandomAround(e.accelerationBase.x, e.accelerationSpread.x);
            p.acceleration.y = RandomAround(e.accelerationBase.y, e.accelerationSpread.y);
            p.acceleration.z = RandomAround(e.accelerationBase.z, e.accelerationSpread.z);
            ++e.liveCount;
        }
    }
    uint32_t i = 0;
    while (i < e.liveCount) {
        Particle& p = e.particles[i];
        if (p.life == 0) {
            // Later particles move down one place, so index 0 stays the oldest.
            std::memmove(static_cast<void*>(&e.particles[i]), &e.particles[i + 1],
                         (e.liveCount - i - 1) * sizeof(Particle));
            --e.liveCount;
            continue;
        }
        --p.life;
        p.velocity += p.acceleration;
        p.position += p.velocity;
        ++i;
    }
    return 1;
}
