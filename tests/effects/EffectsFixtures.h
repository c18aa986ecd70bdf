// An engine on the real offscreen device with the four procedural textures.
#pragma once

#include "GFX/Engine.h"
#include "platform/d3d8/kelvarn_d3d8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using Layer = std::vector<uint8_t>; // 256 x 256 x 4 bytes, no row padding

constexpr size_t kLayerBytes = 256 * 256 * 4;

// Owns an Engine with its device, three noise textures and cloud texture. The device has to exist
// before NewTexture is called, and the destructor releases the textures before the device. Copying
// is ruled out because two owners would release the same objects.
class EffectsEngine {
public:
    EffectsEngine() {
        EXPECT_EQ(kelvarn::CreateOffscreenDevice(64, 64, 1, &e->device), D3D_OK);
        for (IDirect3DTexture8*& t : e->noiseTextures) {
            t = NewTexture();
        }
        e->cloudTexture = NewTexture();
    }
    ~EffectsEngine() {
        for (IDirect3DTexture8* t : e->noiseTextures) {
            t->Release();
        }
        e->cloudTexture->Release();
        e->device->Release();
    }
    EffectsEngine(const EffectsEngine&) = delete;
    EffectsEngine& operator=(const EffectsEngine&) = delete;

    // The caller owns the returned reference and must release it; the destructor covers just the
    // engine's own textures. Zero levels asks for a full mip chain.
    IDirect3DTexture8* NewTexture() {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(e->device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
                  D3D_OK);
        return t;
    }
    // Copies level 0 alone, row by row: 1024 is 256 texels of 4 bytes, while the locked pitch may
    // be larger.
    static Layer Read(IDirect3DTexture8* t) {
        Layer out(kLayerBytes);
        D3DLOCKED_RECT r{};
        EXPECT_EQ(t->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < 256; ++y) {
            std::memcpy(&out[y * 1024], static_cast<BYTE*>(r.pBits) + y * r.Pitch, 1024);
        }
        t->UnlockRect(0);
        return out;
    }
    // The layer must hold at least kLayerBytes bytes. Levels below 0 keep their contents.
    static void Fill(IDirect3DTexture8* t, const Layer& layer) {
        D3DLOCKED_RECT r{};
        EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
        for (int y = 0; y < 256; ++y) {
            std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch, &layer[y * 1024], 1024);
        }
        t->UnlockRect(0);
    }

    Engine* operator->() { return e.get(); }
    std::unique_ptr<Engine> e = std::make_unique<Engine>();
};

// Returns the texel's first byte, which speaks for the whole texel only where FourEqualBytes
// holds.
inline uint8_t At(const Layer& l, int x, int y) {
    return l[(y * 256 + x) * 4];
}

// A layer whose texel (x, y) holds f(x, y) in all four bytes.
template <typename F> Layer MakeLayer(F f) {
    Layer l(kLayerBytes);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // memset keeps the low 8 bits of the value, so an f that returns 256 stores 0.
            std::memset(&l[(y * 256 + x) * 4], f(x, y), 4);
        }
    }
    return l;
}

inline bool FourEqualBytes(const Layer& l) {
    for (size_t t = 0; t < l.size(); t += 4) {
        if (l[t] != l[t + 1] || l[t] != l[t + 2] || l[t] != l[t + 3]) {
            return false;
        }
    }
    return true;
}
