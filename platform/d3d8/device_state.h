// The device front's one state store and the vocabulary of derived state.
//
// Owns: every piece of fixed-function state the engine sets (render states, texture-stage
// states, transforms, lights, material, clip planes, viewport, the vertex format and the bound
// textures) and the table of which derived part each piece feeds. The front writes it through
// the IDirect3DDevice8 setters and nothing else does; a backend reads it in derive(), which the
// front calls once before the first draw after a change, with the parts that changed.
//
// Setting a state to the value it holds changes no part. A part is marked changed by the setter
// of a state that feeds it (DerivedParts from the tables below), by binding another texture to a
// stage, and by a write to, or a new first level of, a texture bound to a stage.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstdint>
#include <vector>

namespace kelvarn::d3d8 {

class TextureImpl;

constexpr DWORD kStages = D3DTSS_MAX_STAGES; // texture stages the state store keeps
constexpr DWORD kMaxLights = 256;            // light indices SetLight takes
constexpr DWORD kMaxClipPlanes = 6;          // user clip planes
constexpr UINT kMaxTextureSize = 8192;       // largest texture side and back-buffer side
constexpr UINT kMaxLevels = 14;              // 8192 down to 1
constexpr DWORD kMaxBlendStages = 3;         // stages a draw may combine (ValidateDevice, caps)

// The parts of the state a backend derives its own state from. A state feeds one or more.
enum DerivedPart : uint32_t {
    kPartTransforms = 1u << 0,   // world, view and projection matrices
    kPartLighting = 1u << 1,     // lights, material and the render states of lighting
    kPartClipping = 1u << 2,     // viewport, user clip planes and which of them are on
    kPartPrimitive = 1u << 3,    // culling, fill mode, shade mode
    kPartDepthStencil = 1u << 4, // depth and stencil tests and writes
    kPartAlphaBlend = 1u << 5,   // alpha test, blending, colour write mask, specular add
    kPartFog = 1u << 6,          // fog on/off, mode, range and colour
    kPartStages = 1u << 7,       // stage states, texture factor, bound textures and their texels
    kPartVertexFormat = 1u << 8, // the vertex format (SetVertexShader)
    kPartsAll = (1u << 9) - 1,
};
using DerivedParts = uint32_t;

// The parts a render state, a texture-stage state and a transform feed; 0 for those no device
// derives anything from (they are still stored and read back).
DerivedParts RenderStateFeeds(DWORD state);
DerivedParts StageStateFeeds(DWORD type);
DerivedParts TransformFeeds(DWORD transform);

// Where the parts of a vertex of a flexible vertex format lie, in bytes from its start; -1 for
// a part the format lacks.
struct VertexLayout {
    UINT size = 0;
    int normal = -1, diffuse = -1, specular = -1, tex = -1;
    int texSets = 0;  // coordinate pairs, each 8 bytes from tex on
    bool rhw = false; // pretransformed: x, y in pixels, z, 1/w
};
VertexLayout LayoutOf(DWORD fvf);

struct LightSlot {
    D3DLIGHT8 light{};
    bool set = false;
    bool enabled = false;
};

// The store. Fields are named after the call that sets them; textures[s] is the texture bound to
// stage s, or nullptr (the front holds a reference while it is bound).
struct DeviceState {
    DWORD renderStates[D3DRS_MAX_VALUE];
    DWORD stageStates[kStages][D3DTSS_MAX_VALUE];
    D3DMATRIX world, view, projection, textureTransforms[kStages];
    D3DVIEWPORT8 viewport;
    D3DMATERIAL8 material;
    std::vector<LightSlot> lights; // grows to the highest index set or enabled
    float clipPlanes[kMaxClipPlanes][4];
    const TextureImpl* textures[kStages];
    DWORD fvf;
    VertexLayout layout; // of fvf
    UINT width, height;  // the back buffer

    DWORD rs(DWORD state) const { return renderStates[state]; }
    DWORD tss(DWORD stage, DWORD type) const { return stageStates[stage][type]; }
    float rsFloat(DWORD state) const;

    // The platform's defaults for a back buffer of width x height; autoDepth tells whether the
    // present parameters asked for an automatic depth-stencil buffer (ZENABLE starts TRUE only
    // then).
    void setDefaults(UINT width, UINT height, bool autoDepth);
};

} // namespace kelvarn::d3d8
