// Device start-up and the engine teardown: the device, viewport and projection, the two fonts,
// the sprite, the flare and particle textures with their billboard squares, the empty scene
// roots, the states that hold unless a pass changes them, the fog, and the four procedural
// textures, three of them filled with noise.
//
// A failing device creation, viewport, font or sprite call is reported through the trace
// routine and start-up goes on. Without a device every device call is left out, so the rest of
// start-up, the frames and the teardown still run (drawing nothing).
#include "GFX/GFX_Render.h"

#include "platform/d3dx/d3dx8.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kModule[] = "GFX/GFX_Init.cpp";

constexpr float kFieldOfView = 0.7853982f; // pi / 4, vertical
constexpr float kNearPlane = 50.0f;
constexpr float kFarPlane = 8000.0f;
constexpr float kFogStart = 1000.0f; // eye-space depth
constexpr float kFogEnd = 3500.0f;
constexpr UINT kProceduralSize = 256;

struct NoiseSetting {
    float persistence;
    uint32_t seed;
};
// Cell size 32, amplitude 128 and 6 octaves for all three.
constexpr NoiseSetting kNoise[3] = {{0.6f, 1415}, {0.55f, 5415}, {0.5f, 7415}};

void Trace(int line, HRESULT hr) {
    DXTraceA(kModule, line, hr, "", TRUE);
}

// Both fonts differ only in height and face.
LOGFONT FontRequest(LONG characterHeight, const char* face) {
    LOGFONT font{};
    font.lfHeight = -characterHeight;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = ANSI_CHARSET;
    font.lfQuality = ANTIALIASED_QUALITY;
    std::strncpy(font.lfFaceName, face, sizeof font.lfFaceName - 1);
    return font;
}

template <typename T> void Release(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

} // namespace

int Engine::initDevice(HWND window) {
    direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (direct3d) {
        HRESULT hr = direct3d->CreateDevice(adapterOrdinal, D3DDEVTYPE_HAL, window, behaviorFlags,
                                            &presentParameters, &device);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
            device = nullptr;
        }
    }

    if (device) {
        D3DVIEWPORT8 viewport{0, 0, displayWidth, displayHeight, 0.0f, 1.0f};
        HRESULT hr = device->SetViewport(&viewport);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
        }
    }
    const float aspect = static_cast<float>(displayWidth) / static_cast<float>(displayHeight);
    D3DXMatrixPerspectiveFovRH(&projectionMatrix, kFieldOfView, aspect, kNearPlane, kFarPlane);

    if (device) {
        device->SetTransform(D3DTS_PROJECTION, &projectionMatrix);
        const LOGFONT small = FontRequest(10, "Arial");
        HRESULT hr = D3DXCreateFontIndirect(device, &small, &smallFont);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
        }
        const LOGFONT scroller = FontRequest(20, "Times New Roman");
        hr = D3DXCreateFontIndirect(device, &scroller, &scrollerFont);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
        }
        hr = D3DXCreateSprite(device, &sprite);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
        }
    }

    // The two glow pictures become entries 0 and 1 of the (empty) library and are then moved
    // out of it: the Engine's copies own their textures from here on.
    addTexture("Light.Bmp");
    addTexture("Particle.Bmp");
    lightTexture = textures[0];
    particleTexture = textures[1];
    std::free(textures);
    textures = nullptr;
    textureCount = 0;
    emitterCount = 0;

    createBillboardQuads();
    createSceneRoots();
    if (!device) {
        return 1;
    }

    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, kWorldCullMode);

    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);

    // Linear fog on eye-space depth toward the clear colour.
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, kFogGrey);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(kFogStart));
    device->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(kFogEnd));
    device->SetRenderState(D3DRS_DITHERENABLE, FALSE);

    device->ShowCursor(FALSE);

    for (IDirect3DTexture8*& texture : noiseTextures) {
        device->CreateTexture(kProceduralSize, kProceduralSize, 0, 0, D3DFMT_A8R8G8B8,
                              D3DPOOL_MANAGED, &texture);
    }
    device->CreateTexture(kProceduralSize, kProceduralSize, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                          &cloudTexture);
    // The cloud texture is first filled by the first tick update.
    for (int i = 0; i < 3; ++i) {
        generateNoiseTexture(noiseTextures[i], 32, 128.0f, kNoise[i].persistence, 6,
                             kNoise[i].seed);
    }
    return 1;
}

// Releases everything start-up and the scene made, each object once; the device goes last but
// one and the Direct3D object last. Safe after a start-up that failed part-way.
int Engine::shutdown() {
    destroyScene();
    std::free(sceneRoot);
    sceneRoot = nullptr;
    std::free(bspRoot);
    bspRoot = nullptr;
    Release(lightQuad);
    Release(particleQuad);
    Release(lightTexture.texture);
    Release(particleTexture.texture);
    Release(sprite);
    Release(smallFont);
    Release(scrollerFont);
    for (IDirect3DTexture8*& texture : noiseTextures) {
        Release(texture);
    }
    Release(cloudTexture);
    Release(device);
    Release(direct3d);
    return 1;
}
