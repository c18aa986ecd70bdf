// Saves the device states a D3DX drawer changes, sets its own, and puts the saved ones back, so
// the font and the sprite leave the device as they found it.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstddef>
#include <vector>

namespace kelvarn::d3dx {

struct RenderSetting {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

struct StageSetting {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};

// Pretransformed, coloured, textured vertices: what both drawers send.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
constexpr DWORD kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The states both drawers need: blending on, no depth, stencil, fog, culling or clip planes,
// solid fill, stage 0 modulating the texture by the vertex colour, stage 1 off. The filters
// differ: point for the font's texel-exact glyphs, linear for scaled sprites.
std::vector<StageSetting> ScreenStageSettings(D3DTEXTUREFILTERTYPE filter,
                                              D3DTEXTUREFILTERTYPE mipFilter);
const std::vector<RenderSetting>& ScreenRenderSettings();

class SavedStates {
public:
    SavedStates() = default;
    SavedStates(const SavedStates&) = delete;
    SavedStates& operator=(const SavedStates&) = delete;
    ~SavedStates() { discard(); }

    // Records the current values of everything named, plus the vertex shader, stream 0 and the
    // textures of stages 0 and 1, then applies the new values.
    void apply(IDirect3DDevice8* device, const std::vector<RenderSetting>& render,
               const std::vector<StageSetting>& stages, DWORD fvf);
    // Puts back what apply recorded, in reverse order.
    void restore();
    bool active() const { return device_ != nullptr; }
    // Room for that many settings, so that apply allocates nothing even on its first call.
    void reserve(size_t render, size_t stages) {
        render_.reserve(render);
        stages_.reserve(stages);
    }

private:
    void discard();

    IDirect3DDevice8* device_ = nullptr;
    std::vector<RenderSetting> render_;
    std::vector<StageSetting> stages_;
    DWORD shader_ = 0;
    IDirect3DBaseTexture8* textures_[2] = {nullptr, nullptr};
    IDirect3DVertexBuffer8* stream_ = nullptr;
    UINT streamStride_ = 0;
};

} // namespace kelvarn::d3dx
