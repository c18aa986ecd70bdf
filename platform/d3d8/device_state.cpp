// The state store's defaults, the table of what each state feeds, and vertex layouts.
#include "platform/d3d8/device_state.h"

#include "platform/d3d8/state_math.h"

#include <array>
#include <bit>
#include <cstring>

namespace kelvarn::d3d8 {

namespace {

struct Feed {
    DWORD state;
    DerivedParts parts;
};

// Every render state a device derives something from. A state missing here changes nothing
// that is derived, whatever its value.
constexpr Feed kRenderStateFeeds[] = {
    {D3DRS_ZENABLE, kPartDepthStencil},
    {D3DRS_FILLMODE, kPartPrimitive},
    {D3DRS_SHADEMODE, kPartPrimitive},
    {D3DRS_ZWRITEENABLE, kPartDepthStencil},
    {D3DRS_ALPHATESTENABLE, kPartAlphaBlend},
    {D3DRS_LASTPIXEL, kPartPrimitive},
    {D3DRS_SRCBLEND, kPartAlphaBlend},
    {D3DRS_DESTBLEND, kPartAlphaBlend},
    {D3DRS_CULLMODE, kPartPrimitive},
    {D3DRS_ZFUNC, kPartDepthStencil},
    {D3DRS_ALPHAREF, kPartAlphaBlend},
    {D3DRS_ALPHAFUNC, kPartAlphaBlend},
    {D3DRS_ALPHABLENDENABLE, kPartAlphaBlend},
    {D3DRS_FOGENABLE, kPartFog},
    // The specular colour is lit per vertex and added per pixel.
    {D3DRS_SPECULARENABLE, kPartLighting | kPartAlphaBlend},
    {D3DRS_FOGCOLOR, kPartFog},
    {D3DRS_FOGTABLEMODE, kPartFog},
    {D3DRS_FOGSTART, kPartFog},
    {D3DRS_FOGEND, kPartFog},
    {D3DRS_FOGDENSITY, kPartFog},
    {D3DRS_ZBIAS, kPartDepthStencil},
    {D3DRS_RANGEFOGENABLE, kPartFog},
    {D3DRS_STENCILENABLE, kPartDepthStencil},
    {D3DRS_STENCILFAIL, kPartDepthStencil},
    {D3DRS_STENCILZFAIL, kPartDepthStencil},
    {D3DRS_STENCILPASS, kPartDepthStencil},
    {D3DRS_STENCILFUNC, kPartDepthStencil},
    {D3DRS_STENCILREF, kPartDepthStencil},
    {D3DRS_STENCILMASK, kPartDepthStencil},
    {D3DRS_STENCILWRITEMASK, kPartDepthStencil},
    {D3DRS_TEXTUREFACTOR, kPartStages},
    {D3DRS_WRAP0, kPartStages},
    {D3DRS_WRAP1, kPartStages},
    {D3DRS_WRAP2, kPartStages},
    {D3DRS_WRAP3, kPartStages},
    {D3DRS_WRAP4, kPartStages},
    {D3DRS_WRAP5, kPartStages},
    {D3DRS_WRAP6, kPartStages},
    {D3DRS_WRAP7, kPartStages},
    {D3DRS_CLIPPING, kPartClipping},
    {D3DRS_LIGHTING, kPartLighting},
    {D3DRS_AMBIENT, kPartLighting},
    {D3DRS_FOGVERTEXMODE, kPartFog},
    {D3DRS_COLORVERTEX, kPartLighting},
    {D3DRS_LOCALVIEWER, kPartLighting},
    {D3DRS_NORMALIZENORMALS, kPartLighting},
    {D3DRS_DIFFUSEMATERIALSOURCE, kPartLighting},
    {D3DRS_SPECULARMATERIALSOURCE, kPartLighting},
    {D3DRS_AMBIENTMATERIALSOURCE, kPartLighting},
    {D3DRS_EMISSIVEMATERIALSOURCE, kPartLighting},
    {D3DRS_CLIPPLANEENABLE, kPartClipping},
    {D3DRS_COLORWRITEENABLE, kPartAlphaBlend},
    {D3DRS_BLENDOP, kPartAlphaBlend},
};

constexpr std::array<DerivedParts, D3DRS_MAX_VALUE> renderStateTable() {
    std::array<DerivedParts, D3DRS_MAX_VALUE> t{};
    for (const Feed& f : kRenderStateFeeds) {
        t[f.state] |= f.parts;
    }
    return t;
}

constexpr auto kRenderStateTable = renderStateTable();

constexpr DWORD asBits(float f) {
    return std::bit_cast<DWORD>(f);
}

struct Default {
    DWORD state;
    DWORD value;
};

// The render states that do not start at 0, with the values the platform gives them (ZENABLE
// depends on the present parameters and is set apart).
constexpr Default kRenderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_FOGSTART, asBits(0.f)},
    {D3DRS_FOGEND, asBits(1.f)},
    {D3DRS_FOGDENSITY, asBits(1.f)},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILMASK, 0xffffffff},
    {D3DRS_STENCILWRITEMASK, 0xffffffff},
    {D3DRS_TEXTUREFACTOR, 0xffffffff},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_POINTSIZE, asBits(1.f)},
    {D3DRS_POINTSIZE_MAX, asBits(64.f)},
    {D3DRS_POINTSCALE_A, asBits(1.f)},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xffffffff},
    {D3DRS_COLORWRITEENABLE, 0xf},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_PATCHSEGMENTS, asBits(1.f)},
    {D3DRS_POSITIONORDER, 3}, // cubic
    {D3DRS_NORMALORDER, 1},   // linear
};

} // namespace

DerivedParts RenderStateFeeds(DWORD state) {
    return state < D3DRS_MAX_VALUE ? kRenderStateTable[state] : 0;
}

DerivedParts StageStateFeeds(DWORD type) {
    // Every stage state is read by the stages: operations, arguments, filters, addressing, the
    // coordinate set and the level limit.
    return type != 0 && type < D3DTSS_MAX_VALUE ? (DerivedParts)kPartStages : 0;
}

DerivedParts TransformFeeds(DWORD transform) {
    switch (transform) {
    case D3DTS_WORLD:
    case D3DTS_VIEW:
    case D3DTS_PROJECTION:
        return kPartTransforms;
    default:
        // Texture transforms are stored for GetTransform; TEXTURETRANSFORMFLAGS stays at
        // DISABLE in the engine, so no device applies them. Further world matrices serve
        // vertex blending, which no device does.
        return 0;
    }
}

VertexLayout LayoutOf(DWORD fvf) {
    VertexLayout l;
    l.rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    l.size = l.rhw ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) {
        l.normal = (int)l.size;
        l.size += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        l.size += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = (int)l.size;
        l.size += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = (int)l.size;
        l.size += 4;
    }
    l.texSets = (int)((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (l.texSets) {
        l.tex = (int)l.size;
        l.size += 8 * (UINT)l.texSets;
    }
    return l;
}

float DeviceState::rsFloat(DWORD state) const {
    float f;
    std::memcpy(&f, &renderStates[state], 4);
    return f;
}

void DeviceState::setDefaults(UINT w, UINT h, bool autoDepth) {
    width = w;
    height = h;
    DWORD* rs = renderStates;
    std::memset(renderStates, 0, sizeof renderStates);
    rs[D3DRS_ZENABLE] = autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
    for (const Default& d : kRenderStateDefaults) {
        rs[d.state] = d.value;
    }

    std::memset(stageStates, 0, sizeof stageStates);
    for (DWORD s = 0; s < kStages; ++s) {
        DWORD* t = stageStates[s];
        // Stages 1 and 2 modulate by their texture so that a lightmap bound there lights the
        // surface without further set-up; their alpha passes the current alpha through.
        bool modulating = s < 3;
        t[D3DTSS_COLOROP] = modulating ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0       ? D3DTOP_SELECTARG1
                            : modulating ? D3DTOP_SELECTARG2
                                         : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        textureTransforms[s] = identity();
    }
    world = view = projection = identity();
    viewport = D3DVIEWPORT8{0, 0, w, h, 0.f, 1.f};
    std::memset(&material, 0, sizeof material);
    std::memset(clipPlanes, 0, sizeof clipPlanes);
    for (LightSlot& l : lights) {
        l = LightSlot{};
    }
    // Textures and the stream stay bound across a reset of the state; the vertex format too.
}

} // namespace kelvarn::d3d8
