// Texture library and the two billboard squares.
#include "GFX/Engine.h"
#include "GFX/SceneTextures.h"
#include "archive/ArchiveStream.h"
#include "archive/DataArchive.h"
#include "platform/d3dx/d3dx8.h"
#include "platform/d3dx/d3dx8tex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kModule[] = "GFX/GFX_Data.cpp";

void Trace(int line, HRESULT hr) {
    DXTraceA(kModule, line, hr, "", TRUE);
}

// Six vertices, two triangles, normal (0, 0, -1), texture coordinates 0 to 1 across.
void SquareVertices(float half, float z, MeshVertex (&v)[6]) {
    // Columns are x and y as multiples of the half size, then u and v. The two triangles share the
    // edge from (half, -half) to (-half, half), so those corners appear twice, and both triangles
    // wind the same way, so culling treats them alike.
    const float corners[6][4] = {
        {-half, -half, 0, 0}, {half, -half, 1, 0}, {-half, half, 0, 1},
        {-half, half, 0, 1},  {half, -half, 1, 0}, {half, half, 1, 1},
    };
    for (int i = 0; i < 6; ++i) {
        v[i] = {corners[i][0], corners[i][1], z, 0.0f, 0.0f, -1.0f, corners[i][2], corners[i][3]};
    }
}

IDirect3DVertexBuffer8* CreateSquare(IDirect3DDevice8* device, float half, float z) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    HRESULT hr = device->CreateVertexBuffer(6 * sizeof(MeshVertex), D3DUSAGE_WRITEONLY,
                                            kMeshVertexFvf, D3DPOOL_MANAGED, &buffer);
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
        return nullptr;
    }
    BYTE* data = nullptr;
    hr = buffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
        return buffer;
    }
    MeshVertex vertices[6];
    SquareVertices(half, z, vertices);
    std::memcpy(data, vertices, sizeof vertices);
    hr = buffer->Unlock();
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
    }
    return buffer;
}

} // namespace

constexpr const char* kTextureArchive = "Textures.dat";

void Engine::prefetchTexture(const char* name) {
    kelvarn::archive::PrefetchArchiveEntry(kTextureArchive, name);
}

HRESULT LoadNamedTexture(IDirect3DDevice8* device, const char* name, IDirect3DTexture8** texture) {
    *texture = nullptr;
    ArchiveBuffer buffer;
    LoadArchiveEntry(kTextureArchive, name, buffer);
    if (!device) {
        return D3D_OK;
    }
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device, buffer.data(), static_cast<UINT>(buffer.size()), 0, 0, 0, 0, D3DFMT_UNKNOWN,
        D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
    if (FAILED(hr)) {
        *texture = nullptr;
    }
    return hr;
}

void TracePictureFailure(const char* module, int line, HRESULT hr, const char* name) {
    char message[320];
    std::snprintf(message, sizeof message,
                  "Textures.dat: picture \"%.200s\" cannot be made into a texture; it is drawn "
                  "without one",
                  name);
    DXTraceA(module, static_cast<DWORD>(line), hr, message, TRUE);
}

TextureEntry* Engine::appendTextureEntry() {
    // The array grows by one entry per call and may move, so earlier TextureEntry pointers die
    // here; keep an index instead.
    void* grown = std::realloc(textures, (size_t{textureCount} + 1) * sizeof(TextureEntry));
    textures = static_cast<TextureEntry*>(grown);
    TextureEntry* entry = &textures[textureCount++];
    *entry = TextureEntry{};
    return entry;
}

// A picture that cannot be made gives an entry with no texture and ratios 0, which draws as
// nothing.
int Engine::addTexture(const char* name) {
    const uint32_t index = textureCount;
    appendTextureEntry();
    IDirect3DTexture8* texture = nullptr;
    HRESULT hr = LoadNamedTexture(device, name, &texture);
    if (FAILED(hr)) {
        TracePictureFailure(kModule, __LINE__, hr, name);
    }
    TextureEntry& e = textures[index];
    e.texture = texture;
    if (!texture) {
        return 1;
    }
    D3DSURFACE_DESC desc{};
    hr = texture->GetLevelDesc(0, &desc);
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
        return 1;
    }
    e.widthRatio =
        displayWidth ? static_cast<float>(desc.Width) / static_cast<float>(displayWidth) : 0.0f;
    e.heightRatio =
        displayHeight ? static_cast<float>(desc.Height) / static_cast<float>(displayHeight) : 0.0f;
    return 1;
}

int Engine::createBillboardQuads() {
    if (!device) {
        return 1;
    }
    // Half sizes: the flare square is 100 units wide at z 0, the particle square 40 wide at z 20.
    lightQuad = CreateSquare(device, 50.0f, 0.0f);
    particleQuad = CreateSquare(device, 20.0f, 20.0f);
    return 1;
}
