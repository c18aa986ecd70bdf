// derive(): the front's state, in the platform's codes, into the software device's own
// vocabulary: VertexState for the vertex work, clipping and setup (sw_state.h) and RasterState
// for the tiles (sw_raster.h). The one place that reads the platform's codes; below it none
// is seen. The derived state is snapshot into a batch's arena at the first draw after a change
// (batchState, drawState), for the jobs that set the draw up later on another thread.
#include "platform/d3d8/software/sw_backend.h"

#include "platform/d3d8/resources.h"
#include "platform/d3d8/software/sw_math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace kelvarn::sw {

namespace {

constexpr d3d8::DerivedParts kVertexParts = d3d8::kPartTransforms | d3d8::kPartLighting |
                                            d3d8::kPartClipping | d3d8::kPartPrimitive |
                                            d3d8::kPartVertexFormat;
constexpr d3d8::DerivedParts kRasterParts =
    d3d8::kPartDepthStencil | d3d8::kPartAlphaBlend | d3d8::kPartFog | d3d8::kPartStages;

CompareFunc compareFunc(DWORD code) {
    return code >= D3DCMP_NEVER && code <= D3DCMP_ALWAYS ? (CompareFunc)code : CompareFunc::Always;
}

StencilOp stencilOp(DWORD code) {
    return code >= D3DSTENCILOP_KEEP && code <= D3DSTENCILOP_DECR ? (StencilOp)code
                                                                  : StencilOp::Keep;
}

// A blend factor on the given side; the two that set both sides, on the destination side, are
// the factor they give it.
BlendFactor blendFactor(DWORD code) {
    switch (code) {
    case D3DBLEND_BOTHSRCALPHA:
        return BlendFactor::InvSrcAlpha;
    case D3DBLEND_BOTHINVSRCALPHA:
        return BlendFactor::SrcAlpha;
    default:
        return code >= D3DBLEND_ZERO && code <= D3DBLEND_SRCALPHASAT ? (BlendFactor)code
                                                                     : BlendFactor::One;
    }
}

StageOp stageOp(DWORD code) {
    using enum StageOp;
    // By the platform's operation number; the operations the stages cannot do are Unsupported.
    constexpr StageOp kByCode[] = {
        Unsupported,       Disable,           SelectArg1,       SelectArg2,
        Modulate,          Modulate2x,        Modulate4x,       Add,
        AddSigned,         Unsupported,       Subtract,         Unsupported,
        BlendDiffuseAlpha, BlendTextureAlpha, BlendFactorAlpha, Unsupported,
        BlendCurrentAlpha,
    };
    static_assert(D3DTOP_ADDSIGNED2X == 9 && D3DTOP_ADDSMOOTH == 11 &&
                  D3DTOP_BLENDTEXTUREALPHAPM == 15 && std::size(kByCode) == 17);
    static_assert(kByCode[D3DTOP_SUBTRACT] == Subtract &&
                  kByCode[D3DTOP_BLENDCURRENTALPHA] == BlendCurrentAlpha);
    return code < std::size(kByCode) ? kByCode[code] : Unsupported;
}

StageArg stageArg(DWORD code) {
    // By the platform's source number: diffuse, current, texture, factor, specular.
    constexpr StageArg kSources[] = {kArgDiffuse, kArgCurrent, kArgTexture, kArgFactor,
                                     kArgSpecular};
    static_assert(D3DTA_DIFFUSE == 0 && D3DTA_CURRENT == 1 && D3DTA_TEXTURE == 2 &&
                  D3DTA_TFACTOR == 3 && D3DTA_SPECULAR == 4);
    DWORD select = code & D3DTA_SELECTMASK;
    StageArg source = select < std::size(kSources) ? kSources[select] : kArgZero;
    return source | (code & D3DTA_COMPLEMENT ? kArgComplement : 0) |
           (code & D3DTA_ALPHAREPLICATE ? kArgAlphaReplicate : 0);
}

// Filters above point sampling filter bilinearly.
bool linearFilter(DWORD code) {
    return code >= D3DTEXF_LINEAR;
}

MipFilter mipFilter(DWORD code) {
    return code == D3DTEXF_NONE    ? MipFilter::None
           : code == D3DTEXF_POINT ? MipFilter::Nearest
                                   : MipFilter::Linear;
}

MaterialSource materialSource(DWORD code) {
    return code == D3DMCS_COLOR1   ? MaterialSource::Color1
           : code == D3DMCS_COLOR2 ? MaterialSource::Color2
                                   : MaterialSource::Material;
}

void copyColor(const D3DCOLORVALUE& c, float out[4]) {
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

} // namespace

void SoftwareBackend::derive(const d3d8::DeviceState& state, d3d8::DerivedParts changed) {
    if (changed & kVertexParts) {
        deriveVertexState(state, changed);
        vertexState_ = nullptr;
        drawState_ = nullptr;
    }
    if (changed & kRasterParts) {
        deriveRasterState(state);
        batchState_ = nullptr;
        drawState_ = nullptr;
    }
}

void SoftwareBackend::deriveVertexState(const d3d8::DeviceState& st, d3d8::DerivedParts) {
    VertexState& v = vx_;
    v.layout = st.layout;
    v.world = st.world;
    v.view = st.view;
    v.worldView = multiply(st.world, st.view);
    v.worldViewProjection = multiply(v.worldView, st.projection);
    v.normals = normalMatrix(v.worldView);
    v.lighting = st.rs(D3DRS_LIGHTING) != FALSE;
    v.specular = st.rs(D3DRS_SPECULARENABLE) != FALSE;
    v.normalize = st.rs(D3DRS_NORMALIZENORMALS) != FALSE;
    v.localViewer = st.rs(D3DRS_LOCALVIEWER) != FALSE;
    // Without COLORVERTEX every colour comes from the material.
    bool colorVertex = st.rs(D3DRS_COLORVERTEX) != FALSE;
    auto source = [&](DWORD rs) {
        return colorVertex ? materialSource(st.rs(rs)) : MaterialSource::Material;
    };
    v.diffuseSource = source(D3DRS_DIFFUSEMATERIALSOURCE);
    v.ambientSource = source(D3DRS_AMBIENTMATERIALSOURCE);
    v.specularSource = source(D3DRS_SPECULARMATERIALSOURCE);
    v.emissiveSource = source(D3DRS_EMISSIVEMATERIALSOURCE);
    unpackColor(st.rs(D3DRS_AMBIENT), v.ambient);
    copyColor(st.material.Diffuse, v.materialDiffuse);
    copyColor(st.material.Ambient, v.materialAmbient);
    copyColor(st.material.Specular, v.materialSpecular);
    copyColor(st.material.Emissive, v.materialEmissive);
    v.power = st.material.Power;

    v.lights = lights_;
    v.lightCount = 0;
    if (v.lighting) {
        for (const d3d8::LightSlot& slot : st.lights) {
            if (!slot.enabled || v.lightCount == kMaxViewLights) {
                continue;
            }
            const D3DLIGHT8& l = slot.light;
            ViewLight& vl = lights_[v.lightCount++];
            vl.kind = l.Type == D3DLIGHT_DIRECTIONAL ? LightKind::Directional
                      : l.Type == D3DLIGHT_SPOT      ? LightKind::Spot
                                                     : LightKind::Point;
            vl.pos = transformPoint(st.view, Vec3{l.Position.x, l.Position.y, l.Position.z});
            vl.dir = normalize(
                transformVector(st.view, Vec3{l.Direction.x, l.Direction.y, l.Direction.z}));
            vl.diffuse[0] = l.Diffuse.r, vl.diffuse[1] = l.Diffuse.g, vl.diffuse[2] = l.Diffuse.b;
            vl.specular[0] = l.Specular.r, vl.specular[1] = l.Specular.g,
            vl.specular[2] = l.Specular.b;
            vl.ambient[0] = l.Ambient.r, vl.ambient[1] = l.Ambient.g, vl.ambient[2] = l.Ambient.b;
            vl.range = l.Range;
            vl.falloff = l.Falloff;
            vl.attenuation0 = l.Attenuation0;
            vl.attenuation1 = l.Attenuation1;
            vl.attenuation2 = l.Attenuation2;
            vl.cosTheta = std::cos(l.Theta * 0.5f);
            vl.cosPhi = std::cos(l.Phi * 0.5f);
        }
    }

    v.userPlaneBits = st.rs(D3DRS_CLIPPLANEENABLE) & ((1u << kMaxClipPlanes) - 1);
    std::memcpy(v.userPlanes, st.clipPlanes, sizeof v.userPlanes);
    const D3DVIEWPORT8& vp = st.viewport;
    v.viewport = ViewportBox{vp.X, vp.Y, vp.Width, vp.Height, vp.MinZ, vp.MaxZ};
    DWORD cull = st.rs(D3DRS_CULLMODE);
    v.cull = cull == D3DCULL_CW    ? CullMode::Clockwise
             : cull == D3DCULL_CCW ? CullMode::CounterClockwise
                                   : CullMode::None;
    v.wireframe = st.rs(D3DRS_FILLMODE) == D3DFILL_WIREFRAME;
    v.flat = st.rs(D3DRS_SHADEMODE) == D3DSHADE_FLAT;
}

void SoftwareBackend::deriveRasterState(const d3d8::DeviceState& st) {
    const DWORD* rs_ = st.renderStates;
    RasterState* s = &raster_;
    s->zEnable = rs_[D3DRS_ZENABLE] != D3DZB_FALSE;
    s->zWrite = rs_[D3DRS_ZWRITEENABLE] != FALSE;
    s->zFunc = compareFunc(rs_[D3DRS_ZFUNC]);
    s->stencilEnable = rs_[D3DRS_STENCILENABLE] != FALSE;
    s->stencilFunc = compareFunc(rs_[D3DRS_STENCILFUNC]);
    s->stencilFail = stencilOp(rs_[D3DRS_STENCILFAIL]);
    s->stencilZFail = stencilOp(rs_[D3DRS_STENCILZFAIL]);
    s->stencilPass = stencilOp(rs_[D3DRS_STENCILPASS]);
    s->stencilRef = (uint8_t)rs_[D3DRS_STENCILREF];
    s->stencilMask = (uint8_t)rs_[D3DRS_STENCILMASK];
    s->stencilWriteMask = (uint8_t)rs_[D3DRS_STENCILWRITEMASK];
    {
        auto keeps = [](StencilOp op) { return op == StencilOp::Keep; };
        bool anyOp = !keeps(s->stencilFail) || !keeps(s->stencilZFail) || !keeps(s->stencilPass);
        s->stencilWrites = s->stencilEnable && s->stencilWriteMask != 0 && anyOp;
        uint8_t ref = s->stencilRef & s->stencilMask; // compared with a masked 0
        bool passesZero = false;                      // NEVER, and LESS: ref < 0
        switch (s->stencilFunc) {
        case CompareFunc::Never:
        case CompareFunc::Less:
            break;
        case CompareFunc::Equal:
        case CompareFunc::LessEqual:
            passesZero = ref == 0;
            break;
        case CompareFunc::Greater:
            passesZero = ref > 0;
            break;
        case CompareFunc::NotEqual:
            passesZero = ref != 0;
            break;
        case CompareFunc::GreaterEqual:
        case CompareFunc::Always:
            passesZero = true;
            break;
        }
        s->stencilRejectsZero =
            s->stencilEnable && !passesZero && (keeps(s->stencilFail) || s->stencilWriteMask == 0);
    }
    s->alphaTest = rs_[D3DRS_ALPHATESTENABLE] != FALSE;
    s->alphaFunc = compareFunc(rs_[D3DRS_ALPHAFUNC]);
    s->alphaRef = (uint8_t)rs_[D3DRS_ALPHAREF];
    s->blend = rs_[D3DRS_ALPHABLENDENABLE] != FALSE;
    // BOTHSRCALPHA and BOTHINVSRCALPHA as the source factor set the destination's as well,
    // whatever DESTBLEND holds.
    DWORD srcBlend = rs_[D3DRS_SRCBLEND];
    if (srcBlend == D3DBLEND_BOTHSRCALPHA) {
        s->srcBlend = BlendFactor::SrcAlpha;
        s->dstBlend = BlendFactor::InvSrcAlpha;
    } else if (srcBlend == D3DBLEND_BOTHINVSRCALPHA) {
        s->srcBlend = BlendFactor::InvSrcAlpha;
        s->dstBlend = BlendFactor::SrcAlpha;
    } else {
        s->srcBlend = blendFactor(srcBlend);
        s->dstBlend = blendFactor(rs_[D3DRS_DESTBLEND]);
    }
    // Table fog only: the fog factor is worked out per pixel from the eye-space depth.
    s->fog = rs_[D3DRS_FOGENABLE] != FALSE && rs_[D3DRS_FOGTABLEMODE] == D3DFOG_LINEAR;
    s->specular = rs_[D3DRS_SPECULARENABLE] != FALSE;
    s->fogStart = st.rsFloat(D3DRS_FOGSTART);
    s->fogEnd = st.rsFloat(D3DRS_FOGEND);
    {
        float range = s->fogEnd - s->fogStart;
        s->fogRamp = range != 0.f;
        s->fogScale = s->fogRamp ? 1.f / range : 0.f;
    }
    float fc[4];
    unpackColor(rs_[D3DRS_FOGCOLOR], fc);
    std::memcpy(s->fogColor, fc, 12);
    unpackColor(rs_[D3DRS_TEXTUREFACTOR], s->tfactor);
    s->tfactorPacked = rs_[D3DRS_TEXTUREFACTOR];
    s->fogPacked = rs_[D3DRS_FOGCOLOR];
    DWORD cw = rs_[D3DRS_COLORWRITEENABLE];
    s->colorWriteMask = (cw & D3DCOLORWRITEENABLE_RED ? 0x00ff0000u : 0) |
                        (cw & D3DCOLORWRITEENABLE_GREEN ? 0x0000ff00u : 0) |
                        (cw & D3DCOLORWRITEENABLE_BLUE ? 0x000000ffu : 0) |
                        (cw & D3DCOLORWRITEENABLE_ALPHA ? 0xff000000u : 0);

    // Stages up to the first disabled colour operation; a stage without a texture passes its
    // input through, so it is left out.
    int n = 0;
    for (DWORD stage = 0; stage < d3d8::kStages && n < kMaxStages; ++stage) {
        const DWORD* t = st.stageStates[stage];
        if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
            break;
        }
        const d3d8::TextureImpl* front = st.textures[stage];
        if (!front) {
            continue;
        }
        auto* tex = static_cast<SwTexture*>(front->storage());
        StageSnapshot& o = s->stages[n];
        o.colorOp = stageOp(t[D3DTSS_COLOROP]);
        o.colorArg1 = stageArg(t[D3DTSS_COLORARG1]);
        o.colorArg2 = stageArg(t[D3DTSS_COLORARG2]);
        o.alphaOp = stageOp(t[D3DTSS_ALPHAOP]);
        o.alphaArg1 = stageArg(t[D3DTSS_ALPHAARG1]);
        o.alphaArg2 = stageArg(t[D3DTSS_ALPHAARG2]);
        o.magLinear = linearFilter(t[D3DTSS_MAGFILTER]);
        o.minLinear = linearFilter(t[D3DTSS_MINFILTER]);
        o.mipFilter = mipFilter(t[D3DTSS_MIPFILTER]);
        o.textured = true;
        o.alphaSameAsColor =
            o.alphaOp == o.colorOp && o.alphaArg1 == o.colorArg1 && o.alphaArg2 == o.colorArg2;
        o.opaque = tex->opaque();
        // The largest level sampled is the texture's LOD or the stage's MAXMIPLEVEL, whichever
        // names the smaller level.
        DWORD levels = tex->levelCount();
        DWORD first = std::min(std::max(front->lod(), t[D3DTSS_MAXMIPLEVEL]), levels - 1);
        {
            const TexLevel& L0 = tex->level(first);
            o.pow2 = (L0.width & (L0.width - 1)) == 0 && (L0.height & (L0.height - 1)) == 0;
        }
        o.levelCount = (int)(levels - first);
        stageSet_[n] = (int)(t[D3DTSS_TEXCOORDINDEX] & 0xffff);
        stageTextures_[n] = tex;
        stageFirst_[n] = first;
        ++n;
    }
    s->stageCount = n;
    stagesInUse_ = n;
    for (int k = n; k < kMaxStages; ++k) {
        s->stages[k] = StageSnapshot{};
        stageTextures_[k] = nullptr;
    }
    // The vertex colour is read when there is no stage, by stage 0's CURRENT, or as DIFFUSE.
    s->usesDiffuse = n == 0 || s->specular;
    for (int k = 0; k < n; ++k) {
        const StageSnapshot& o = s->stages[k];
        for (StageArg arg : {o.colorArg1, o.colorArg2, o.alphaArg1, o.alphaArg2}) {
            StageArg source = arg & kArgSourceMask;
            if (source == kArgDiffuse || (k == 0 && source == kArgCurrent)) {
                s->usesDiffuse = true;
            }
        }
        if (o.colorOp == StageOp::BlendDiffuseAlpha || o.alphaOp == StageOp::BlendDiffuseAlpha ||
            (k == 0 &&
             (o.colorOp == StageOp::BlendCurrentAlpha || o.alphaOp == StageOp::BlendCurrentAlpha ||
              o.alphaOp == StageOp::Disable))) {
            s->usesDiffuse = true;
        }
    }
}

const RasterState* SoftwareBackend::batchState() {
    if (batchState_) {
        return batchState_;
    }
    auto* s = arena_.makeUnset<RasterState>();
    *s = raster_;
    s->span = selectSpanFunction(*s);
    s->row = selectRowFunction(*s);
    for (int k = 0; k < s->stageCount; ++k) {
        SwTexture* tex = stageTextures_[k];
        StageSnapshot& o = s->stages[k];
        o.base = tex->data()->texels.data() + tex->level(stageFirst_[k]).offset;
        // The texture's texels must outlive the batch, and a lock before the flush must hand
        // us a copy of its own.
        tex->lastUseBatch = batchId_;
        tex->heldBatch = batchId_;
        // The states with a row routine are those whose routines read texel pairs.
        const LevelTable& table = levelTable(tex, stageFirst_[k], s->row && o.pow2);
        o.offset = table.offset;
        o.levels = table.levels;
        o.pairLevels = table.pairLevels;
        o.width = table.width;
        o.height = table.height;
    }
    batchState_ = s;
    return s;
}

const DrawState* SoftwareBackend::drawState() {
    const RasterState* raster = batchState();
    if (drawState_ && drawState_->raster == raster) {
        return drawState_;
    }
    if (!vertexState_) {
        // The lights that are on go with the state; the rest of the table is not copied.
        VertexState* v = arena_.copy(vx_);
        auto* lights = static_cast<ViewLight*>(arena_.allocate(
            sizeof(ViewLight) * (size_t)std::max(vx_.lightCount, 1), alignof(ViewLight)));
        std::copy(lights_, lights_ + vx_.lightCount, lights);
        v->lights = lights;
        vertexState_ = v;
    }
    auto* d = arena_.makeUnset<DrawState>();
    d->vertex = vertexState_;
    d->raster = raster;
    std::copy(stageSet_, stageSet_ + kMaxStages, d->stageSet);
    d->stagesInUse = stagesInUse_;
    drawState_ = d;
    return d;
}

const LevelTable& SoftwareBackend::levelTable(SwTexture* tex, DWORD first, bool pairs) {
    // A table is remade when its texture's texels or first level change, and for every batch:
    // the batch's arena holds it.
    DWORD levels = tex->levelCount();
    auto& cached = tex->levelTable;
    if (cached.table && cached.batch == batchId_ && cached.data == tex->data() &&
        cached.first == first && cached.pairs == pairs) {
        return *cached.table;
    }
    // Unset at first: every entry is written below.
    auto* t = arena_.makeUnset<LevelTable>();
    bool fill = false;
    const uint64_t* pairData = pairs ? tex->pairs(fill) : nullptr;
    if (fill) {
        fillPairsLater(tex);
    }
    const TexLevel& base = tex->level(first);
    int count = (int)(levels - first);
    for (int lv = 0; lv < count; ++lv) {
        const TexLevel& L = tex->level(first + (DWORD)lv);
        int w = (int)L.width, h = (int)L.height;
        t->levels[lv] = tex->data()->texels.data() + L.offset;
        t->offset[lv] = (int32_t)(L.offset - base.offset);
        t->width[lv] = w;
        t->height[lv] = h;
        PairLevel& p = t->pairLevels[lv];
        p = PairLevel{};
        if (pairData) {
            p.pairs = pairData + L.pairOffset;
            p.width256 = (float)(w << 8);
            p.height256 = (float)(h << 8);
            p.xMask = w - 1;
            p.yMask = h - 1;
            p.rowShift = (uint64_t)std::countr_zero((unsigned)w);
        }
    }
    for (int lv = count; lv < kMaxTexLevels; ++lv) {
        t->levels[lv] = nullptr;
        t->pairLevels[lv] = PairLevel{};
        t->width[lv] = t->height[lv] = 0;
    }
    for (int lv = count; lv < kMaxTexLevels + 2; ++lv) {
        t->offset[lv] = t->offset[count - 1];
    }
    cached.table = t;
    cached.batch = batchId_;
    cached.data = tex->data();
    cached.first = first;
    cached.pairs = pairs;
    return *t;
}

} // namespace kelvarn::sw
