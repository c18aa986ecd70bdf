// Helpers of the render tests: an engine on a recording device with hand-made records, and a
// scratch data folder holding the render fixture.
#pragma once

#include "GFX/Engine.h"
#include "tests/render/RecordingDevice.h"
#include "tests/render/RenderFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace kelvarn::rendertest {

// A stand-in object pointer for the record-only device, never dereferenced.
template <typename T> T* Fake(uintptr_t id) {
    return reinterpret_cast<T*>(id * 0x100);
}

inline D3DXMATRIX IdentityMatrix() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// A fresh engine drawing on a record-only device, 640 x 480, with the demo's projection.
struct RecordedEngine {
    RecordedEngine() {
        e->device = &device;
        e->displayWidth = 640;
        e->displayHeight = 480;
        D3DXMatrixPerspectiveFovRH(&e->projectionMatrix, 0.7853982f, 640.0f / 480.0f, 50.0f,
                                   8000.0f);
        D3DXMatrixIdentity(&e->viewMatrix);
    }
    ~RecordedEngine() { e->device = nullptr; }
    RecordedEngine(const RecordedEngine&) = delete;
    RecordedEngine& operator=(const RecordedEngine&) = delete;

    RecordingDevice device;
    std::unique_ptr<Engine> e = std::make_unique<Engine>();
};

// A scratch folder that is the working directory while the object lives.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/kelvarn-render-XXXXXX";
        path_ = mkdtemp(pattern);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

    // The render fixture's data (or the given scene with the fixture's pictures).
    void writeRoom() { write(renderfixture::RoomScene()); }
    void write(const scenefile::SceneDesc& scene) {
        std::string error;
        ASSERT_TRUE(renderfixture::WriteDataFolder(path_, scene, renderfixture::RoomPictures(),
                                                   renderfixture::RoomText(), error))
            << error;
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

} // namespace kelvarn::rendertest
