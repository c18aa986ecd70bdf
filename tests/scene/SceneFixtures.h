// Fixtures for the scene tests: an engine on the real offscreen device, scene files made by the
// scene-file writer, and archives in a scratch folder that becomes the working directory.
#pragma once

#include "GFX/Engine.h"
#include "archive/ArchiveEncode.h"
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/dxtrace.h"
#include "tests/support/PackedEntries.h"
#include "tools/scenefile/SceneWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace sf = kelvarn::scenefile;

inline std::vector<uint8_t> Write(const sf::SceneDesc& scene) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(sf::WriteSceneFile(scene, bytes, &error)) << error;
    return bytes;
}

// A 24-bit BMP of w x h texels of one colour (B, G, R).
inline std::vector<uint8_t> SolidBmp(uint32_t w, uint32_t h, uint8_t b, uint8_t g, uint8_t r) {
    const uint32_t row = (w * 3 + 3) & ~3u;
    const uint32_t size = 54 + row * h;
    std::vector<uint8_t> f(size, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            f[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    f[26] = 1;
    f[28] = 24;
    put32(34, row * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &f[54 + y * row + x * 3];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    return f;
}

// A scratch working directory, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/kelvarn-scene-XXXXXX";
        path_ = mkdtemp(pattern);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    // Writes an archive of (name, bytes) entries, each stored with method.
    void archive(const std::string& file,
                 const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries,
                 int method = 0) const {
        const std::vector<kelvarn::archive::PackedEntry> packed = PackEntries(entries, method);
        std::vector<uint8_t> out;
        std::string error;
        ASSERT_TRUE(kelvarn::archive::BuildArchive(packed, out, error)) << error;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data()),
                   static_cast<std::streamsize>(out.size()));
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// An engine with an offscreen device, its scene roots and (optionally) the cloud texture.
class SceneEngine {
public:
    SceneEngine() {
        EXPECT_EQ(kelvarn::CreateOffscreenDevice(64, 64, 1, &e->device), D3D_OK);
        e->displayWidth = 640;
        e->displayHeight = 480;
        e->createSceneRoots();
        e->device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                 &e->cloudTexture);
    }
    ~SceneEngine() {
        e->destroyScene();
        std::free(e->sceneRoot);
        std::free(e->bspRoot);
        if (e->cloudTexture) {
            e->cloudTexture->Release();
        }
        e->device->Release();
    }
    SceneEngine(const SceneEngine&) = delete;
    SceneEngine& operator=(const SceneEngine&) = delete;

    void load(const std::vector<uint8_t>& bytes) {
        e->loadSceneFromMemory(bytes.data(), bytes.size());
    }

    Engine* operator->() { return e.get(); }
    Engine& operator*() { return *e; }

    std::unique_ptr<Engine> e = std::make_unique<Engine>();
};

// Reads a whole vertex buffer back.
template <typename Vertex> std::vector<Vertex> ReadVertices(IDirect3DVertexBuffer8* vb) {
    D3DVERTEXBUFFER_DESC desc{};
    vb->GetDesc(&desc);
    std::vector<Vertex> out(desc.Size / sizeof(Vertex));
    BYTE* data = nullptr;
    if (SUCCEEDED(vb->Lock(0, 0, &data, 0))) {
        std::memcpy(out.data(), data, out.size() * sizeof(Vertex));
        vb->Unlock();
    }
    return out;
}

// Level 0 of a texture as rows of texels (4 bytes each), no padding.
inline std::vector<uint8_t> ReadLevel0(IDirect3DTexture8* texture) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    std::vector<uint8_t> out(size_t{desc.Width} * desc.Height * 4);
    D3DLOCKED_RECT r{};
    if (SUCCEEDED(texture->LockRect(0, &r, nullptr, D3DLOCK_READONLY))) {
        for (UINT y = 0; y < desc.Height; ++y) {
            std::memcpy(&out[size_t{y} * desc.Width * 4], static_cast<BYTE*>(r.pBits) + y * r.Pitch,
                        desc.Width * 4);
        }
        texture->UnlockRect(0);
    }
    return out;
}

inline ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}
