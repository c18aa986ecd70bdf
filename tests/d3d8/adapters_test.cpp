// Both devices in the adapter list, in the order of their expected speed, and an OpenGL device
// that cannot be made: reported with its reason, refused with D3DERR_NOTAVAILABLE.
#include "platform/d3d8/direct3d.h"
#include "platform/d3dx/dxtrace.h"
#include "tests/d3d8/d3d8_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kelvarn::d3d8 {
namespace {

std::vector<FakeAdapter> twoDisplays() {
    FakeAdapter a;
    a.description = "Left";
    a.driver = "x11";
    a.desktop = D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8};
    a.modes = {a.desktop, D3DDISPLAYMODE{640, 480, 60, D3DFMT_X8R8G8B8}};
    a.caps = DefaultDeviceCaps(0);
    FakeAdapter b = a;
    b.description = "Right";
    b.modes.pop_back();
    return {a, b};
}

gl::Probe probe(bool usable, bool cpu) {
    gl::Probe p;
    p.usable = usable;
    p.info.renderer =
        cpu ? "llvmpipe (LLVM 15.0.6, 256 bits)" : "Radeon RX 7600 (radeonsi, navi33)";
    p.info.version = "4.6 (Core Profile) Mesa 23.1.0";
    p.info.cpu = cpu;
    p.reason = usable ? "" : "no EGL display";
    return p;
}

struct Listed {
    DeviceKind device;
    const char* description;
    const char* driver;
    size_t modes;
};

TEST(Adapters, EachDisplayOncePerDeviceFastestFirst) {
    const Listed kGraphicsCard[] = {
        {DeviceKind::OpenGL, "Radeon RX 7600 on Left", "OpenGL 4.6 Mesa 23.1.0", 2},
        {DeviceKind::OpenGL, "Radeon RX 7600 on Right", "OpenGL 4.6 Mesa 23.1.0", 1},
        {DeviceKind::Software, "Software rasterizer on Left", "kelvarn", 2},
        {DeviceKind::Software, "Software rasterizer on Right", "kelvarn", 1},
    };
    const Listed kCpuDriver[] = {
        {DeviceKind::Software, "Software rasterizer on Left", "kelvarn", 2},
        {DeviceKind::Software, "Software rasterizer on Right", "kelvarn", 1},
        {DeviceKind::OpenGL, "llvmpipe on Left", "OpenGL 4.6 Mesa 23.1.0", 2},
        {DeviceKind::OpenGL, "llvmpipe on Right", "OpenGL 4.6 Mesa 23.1.0", 1},
    };
    const Listed kNoDriver[] = {
        {DeviceKind::Software, "Software rasterizer on Left", "kelvarn", 2},
        {DeviceKind::Software, "Software rasterizer on Right", "kelvarn", 1},
    };
    struct Case {
        const char* name;
        gl::Probe probe;
        const Listed* expected;
        size_t count;
    } cases[] = {
        {"graphics card", probe(true, false), kGraphicsCard, std::size(kGraphicsCard)},
        {"CPU driver", probe(true, true), kCpuDriver, std::size(kCpuDriver)},
        {"no driver", probe(false, false), kNoDriver, std::size(kNoDriver)},
    };
    for (const Case& c : cases) {
        std::vector<FakeAdapter> list = AdaptersFor(twoDisplays(), c.probe);
        ASSERT_EQ(list.size(), c.count) << c.name;
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(list[i].device, c.expected[i].device) << c.name << " " << i;
            EXPECT_EQ(list[i].description, c.expected[i].description) << c.name << " " << i;
            EXPECT_EQ(list[i].driver, c.expected[i].driver) << c.name << " " << i;
            EXPECT_EQ(list[i].modes.size(), c.expected[i].modes) << c.name << " " << i;
        }
    }
    // One display: the device's name alone.
    std::vector<FakeAdapter> one = twoDisplays();
    one.pop_back();
    EXPECT_EQ(AdaptersFor(one, probe(true, true))[1].description, "llvmpipe");
}

// In a process of its own, with a vendor list that names no EGL library: no OpenGL driver.
TEST(AdaptersDeathTest, AnOpenGlDeviceThatCannotBeMadeIsReportedAndRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto attempt = [] {
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
        std::vector<FakeAdapter> list = twoDisplays();
        list[0].device = DeviceKind::OpenGL;
        ScopedAdapterOverride adapters(list);
        ScopedTraceCapture traces;
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp = test::windowedParameters(64, 48);
        IDirect3DDevice8* device = reinterpret_cast<IDirect3DDevice8*>(1);
        HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
        bool reported =
            traces.records().size() == 1 && traces.records()[0].hr == D3DERR_NOTAVAILABLE &&
            traces.records()[0].message == "the OpenGL device cannot be created: no EGL display";
        // The software adapter beside it is unaffected.
        IDirect3DDevice8* software = nullptr;
        HRESULT ok = d3d->CreateDevice(1, D3DDEVTYPE_HAL, nullptr,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &software);
        if (software) {
            software->Release();
        }
        d3d->Release();
        std::exit(hr == D3DERR_NOTAVAILABLE && device == nullptr && reported && ok == D3D_OK ? 0
                                                                                             : 1);
    };
    EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kelvarn::d3d8
