/*
 * Supplies the device settings for flat, alpha-blended drawing in screen space, and a holder that
 * applies such settings and later undoes them. SavedStates::apply reads each old value before
 * writing the new one, and restore writes the old ones back and ends in discard, which drops the
 * held references. A non-null device_ marks that something is saved.
 */
#include "platform/d3dx/DrawStates.h"

namespace kelvarn::d3dx {

// Texture and vertex colour are multiplied, so opaque white draws the picture unchanged. Disabling
// stage 1 ends the blending chain there, and clamping keeps filtering at an edge from pulling in
// texels from the opposite side.
std::vector<StageSetting> ScreenStageSettings(D3DTEXTUREFILTERTYPE filter,
                                              D3DTEXTUREFILTERTYPE mipFilter) {
    return {
        {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
        {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
        {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
        {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
        {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
        {0, D3DTSS_TEXCOORDINDEX, 0},
        {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
        {0, D3DTSS_MINFILTER, DWORD(filter)},
        {0, D3DTSS_MAGFILTER, DWORD(filter)},
        {0, D3DTSS_MIPFILTER, DWORD(mipFilter)},
        {0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
        {0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP},
        {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
        {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    };
}

const std::vector<RenderSetting>& ScreenRenderSettings() {
    static const std::vector<RenderSetting> settings = {
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ZENABLE, D3DZB_FALSE},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_LIGHTING, FALSE},
        {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_CLIPPLANEENABLE, 0},
    };
    return settings;
}

// Calling this again before restore forgets the first set of old values without writing them back,
// so calls should come in pairs.
void SavedStates::apply(IDirect3DDevice8* device, const std::vector<RenderSetting>& render,
                        const std::vector<StageSetting>& stages, DWORD fvf) {
    discard();
    device_ = device;
    device->AddRef();
    render_.clear();
    for (const RenderSetting& s : render) {
        DWORD old = 0;
        // A state that can't be read is not changed either, as there would be no value to put
        // back.
        if (SUCCEEDED(device->GetRenderState(s.state, &old))) {
            render_.push_back({s.state, old});
            device->SetRenderState(s.state, s.value);
        }
    }
    stages_.clear();
    for (const StageSetting& s : stages) {
        DWORD old = 0;
        if (SUCCEEDED(device->GetTextureStageState(s.stage, s.type, &old))) {
            stages_.push_back({s.stage, s.type, old});
            device->SetTextureStageState(s.stage, s.type, s.value);
        }
    }
    // GetTexture adds a reference, which textures_ then owns until discard. Bind the texture to
    // draw with only after apply, or it is saved as the old one.
    for (DWORD stage = 0; stage < 2; ++stage) {
        if (FAILED(device->GetTexture(stage, &textures_[stage]))) {
            textures_[stage] = nullptr;
        }
    }
    // Stream 0 is saved because DrawPrimitiveUP leaves it unset.
    if (FAILED(device->GetStreamSource(0, &stream_, &streamStride_))) {
        stream_ = nullptr;
        streamStride_ = 0;
    }
    if (FAILED(device->GetVertexShader(&shader_))) {
        shader_ = 0;
    }
    // Comes after GetVertexShader, which would otherwise read back this fvf instead of the
    // caller's shader.
    device->SetVertexShader(fvf);
}

void SavedStates::restore() {
    // Makes a restore without a matching apply, or a second one, do nothing.
    if (!device_) {
        return;
    }
    if (shader_ != 0) {
        device_->SetVertexShader(shader_);
    }
    device_->SetStreamSource(0, stream_, streamStride_);
    for (DWORD stage = 0; stage < 2; ++stage) {
        device_->SetTexture(stage, textures_[stage]);
    }
    // Undone in reverse, so a state listed twice ends at its original value: if 1 and then 2 were
    // saved, 2 is written first and 1 last.
    for (auto it = stages_.rbegin(); it != stages_.rend(); ++it) {
        device_->SetTextureStageState(it->stage, it->type, it->value);
    }
    for (auto it = render_.rbegin(); it != render_.rend(); ++it) {
        device_->SetRenderState(it->state, it->value);
    }
    discard();
}

// Lets go of everything held without changing any device state. Pointers are nulled as they are
// released, so repeated calls do not release twice.
void SavedStates::discard() {
    for (IDirect3DBaseTexture8*& t : textures_) {
        if (t) {
            t->Release();
            t = nullptr;
        }
    }
    if (stream_) {
        stream_->Release();
        stream_ = nullptr;
    }
    if (device_) {
        device_->Release();
        device_ = nullptr;
    }
    render_.clear();
    stages_.clear();
}

} // namespace kelvarn::d3dx
