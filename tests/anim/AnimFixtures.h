// Small helpers for the animation tests: a zeroed engine and hand-made key arrays.
#pragma once

#include "GFX/Engine.h"

#include <memory>
#include <vector>

inline std::unique_ptr<Engine> NewEngine() {
    return std::make_unique<Engine>();
}

struct VKey {
    uint32_t time;
    D3DXVECTOR3 value;
    D3DXVECTOR3 inTangent{0, 0, 0};
    D3DXVECTOR3 outTangent{0, 0, 0};
};

// Keys with invSpan as the loader sets it for increasing times.
inline std::vector<VectorKey> VectorKeys(const std::vector<VKey>& keys) {
    std::vector<VectorKey> out(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        out[i] =
            VectorKey{keys[i].time, 0.0f, keys[i].value, keys[i].inTangent, keys[i].outTangent};
        if (i > 0) {
            out[i - 1].invSpan = 1.0f / static_cast<float>(keys[i].time - keys[i - 1].time);
        }
    }
    return out;
}
