#include "platform/d3d8/gl/gl_derive.h"

#include "platform/d3d8/gl/gl_texture.h"
#include "platform/d3d8/resources.h"
#include "platform/d3d8/state_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvarn::gl {

namespace {

using d3d8::DeviceState;
using d3d8::multiply;
using d3d8::unpackColor;

// A row-vector matrix (p * M) as GLSL reads a column-major mat4 (M^T * p, the same product).
void store(const D3DMATRIX& m, float out[16]) {
    std::memcpy(out, &m, sizeof(float) * 16);
}

// The normal matrix as a GLSL mat3: its rows (the row-vector form, n' = n * N), stored as
// GLSL's columns, are the matrix whose column product gives the same n'.
void storeNormalMatrix(const D3DMATRIX& m, float out[9]) {
    D3DMATRIX n = d3d8::normalMatrix(m);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            out[3 * row + col] = n.m[row][col];
        }
    }
}

void transformPoint(const D3DMATRIX& m, const D3DVECTOR& p, float out[3]) {
    out[0] = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
    out[1] = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
    out[2] = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
}

void transformDirection(const D3DMATRIX& m, const D3DVECTOR& v, float out[3]) {
    out[0] = v.x * m._11 + v.y * m._21 + v.z * m._31;
    out[1] = v.x * m._12 + v.y * m._22 + v.z * m._32;
    out[2] = v.x * m._13 + v.y * m._23 + v.z * m._33;
    float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (len > 0.f) {
        for (int k = 0; k < 3; ++k) {
            out[k] /= len;
        }
    }
}

GLenum compareFunc(DWORD cmp) {
    switch (cmp) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default: // ALWAYS, and codes the tests take as ALWAYS
        return GL_ALWAYS;
    }
}

Compare compareOf(DWORD cmp) {
    return cmp >= D3DCMP_NEVER && cmp <= D3DCMP_ALWAYS ? (Compare)(cmp - D3DCMP_NEVER)
                                                       : Compare::Always;
}

GLenum stencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

// The back buffer has no alpha: destination alpha reads 1 (the device never writes it), so
// SRCALPHASAT, min(As, 1 - Ad), is 0.
GLenum blendFactor(DWORD f) {
    switch (f) {
    case D3DBLEND_ZERO:
    case D3DBLEND_SRCALPHASAT:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    default: // ONE, and codes blending takes as ONE
        return GL_ONE;
    }
}

StageOp stageOp(DWORD op) {
    switch (op) {
    case D3DTOP_DISABLE:
        return StageOp::PassCurrent;
    case D3DTOP_SELECTARG1:
        return StageOp::SelectArg1;
    case D3DTOP_SELECTARG2:
        return StageOp::SelectArg2;
    case D3DTOP_MODULATE2X:
        return StageOp::Modulate2x;
    case D3DTOP_MODULATE4X:
        return StageOp::Modulate4x;
    case D3DTOP_ADD:
        return StageOp::Add;
    case D3DTOP_ADDSIGNED:
        return StageOp::AddSigned;
    case D3DTOP_SUBTRACT:
        return StageOp::Subtract;
    case D3DTOP_BLENDDIFFUSEALPHA:
        return StageOp::BlendDiffuseAlpha;
    case D3DTOP_BLENDTEXTUREALPHA:
        return StageOp::BlendTextureAlpha;
    case D3DTOP_BLENDFACTORALPHA:
        return StageOp::BlendFactorAlpha;
    case D3DTOP_BLENDCURRENTALPHA:
        return StageOp::BlendCurrentAlpha;
    default: // MODULATE, and the operations ValidateDevice refuses, which modulate
        return StageOp::Modulate;
    }
}

uint8_t stageArg(DWORD arg) {
    uint8_t input;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        input = kInputDiffuse;
        break;
    case D3DTA_CURRENT:
        input = kInputCurrent;
        break;
    case D3DTA_TEXTURE:
        input = kInputTexture;
        break;
    case D3DTA_TFACTOR:
        input = kInputFactor;
        break;
    case D3DTA_SPECULAR:
        input = kInputSpecular;
        break;
    default:
        input = kInputZero;
        break;
    }
    if (arg & D3DTA_COMPLEMENT) {
        input |= kInputComplement;
    }
    if (arg & D3DTA_ALPHAREPLICATE) {
        input |= kInputAlphaReplicate;
    }
    return input;
}

ColorSource colorSource(const DeviceState& s, DWORD renderState) {
    DWORD source = s.rs(D3DRS_COLORVERTEX) ? s.rs(renderState) : (DWORD)D3DMCS_MATERIAL;
    if (source == D3DMCS_COLOR1 && s.layout.diffuse >= 0) {
        return ColorSource::VertexDiffuse;
    }
    if (source == D3DMCS_COLOR2 && s.layout.specular >= 0) {
        return ColorSource::VertexSpecular;
    }
    return ColorSource::Material;
}

void storeColor(const D3DCOLORVALUE& c, float out[4]) {
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

void storeRgb(const D3DCOLORVALUE& c, float out[4]) {
    out[0] = c.r, out[1] = c.g, out[2] = c.b;
}

LightKind kindOf(const D3DLIGHT8& l) {
    return l.Type == D3DLIGHT_DIRECTIONAL ? kDirectional : l.Type == D3DLIGHT_SPOT ? kSpot : kPoint;
}

// The enabled lights in slot order, grouped by kind (the order of the uniforms), into the key
// and the uniform array.
void deriveLights(const DeviceState& s, Derived& out) {
    std::fill(std::begin(out.lightCounts), std::end(out.lightCounts), 0);
    out.lightsLeftOut = 0;
    const d3d8::LightSlot* chosen[kMaxLights];
    int count = 0;
    for (const d3d8::LightSlot& slot : s.lights) {
        if (!slot.enabled) {
            continue;
        }
        if (count == kMaxLights) {
            ++out.lightsLeftOut;
            continue;
        }
        chosen[count++] = &slot;
    }
    int at = 0;
    for (LightKind kind : {kDirectional, kPoint, kSpot}) {
        for (int i = 0; i < count; ++i) {
            const D3DLIGHT8& l = chosen[i]->light;
            if (kindOf(l) != kind) {
                continue;
            }
            ++out.lightCounts[kind];
            float* v = out.uniforms.lights + at * kLightVectors * 4;
            std::fill(v, v + kLightVectors * 4, 0.f);
            transformPoint(s.view, l.Position, v + kLightPosition * 4);
            v[kLightPosition * 4 + 3] = l.Range;
            transformDirection(s.view, l.Direction, v + kLightDirection * 4);
            v[kLightDirection * 4 + 3] = l.Falloff;
            storeRgb(l.Diffuse, v + kLightDiffuse * 4);
            v[kLightDiffuse * 4 + 3] = std::cos(l.Theta * 0.5f);
            storeRgb(l.Specular, v + kLightSpecular * 4);
            v[kLightSpecular * 4 + 3] = std::cos(l.Phi * 0.5f);
            storeRgb(l.Ambient, v + kLightAmbient * 4);
            v[kLightAttenuation * 4 + 0] = l.Attenuation0;
            v[kLightAttenuation * 4 + 1] = l.Attenuation1;
            v[kLightAttenuation * 4 + 2] = l.Attenuation2;
            ++at;
        }
    }
}

void deriveStages(const DeviceState& s, Derived& out) {
    ShaderKey& k = out.key;
    int n = 0;
    for (DWORD st = 0; st < d3d8::kStages && n < kMaxStages; ++st) {
        if (s.tss(st, D3DTSS_COLOROP) == D3DTOP_DISABLE) {
            break;
        }
        const d3d8::TextureImpl* texture = s.textures[st];
        if (!texture) {
            continue; // a stage without a texture passes its input through
        }
        StageKey& o = k.stages[n];
        o = StageKey{};
        o.colorOp = stageOp(s.tss(st, D3DTSS_COLOROP));
        o.colorArg1 = stageArg(s.tss(st, D3DTSS_COLORARG1));
        o.colorArg2 = stageArg(s.tss(st, D3DTSS_COLORARG2));
        o.alphaOp = stageOp(s.tss(st, D3DTSS_ALPHAOP));
        o.alphaArg1 = stageArg(s.tss(st, D3DTSS_ALPHAARG1));
        o.alphaArg2 = stageArg(s.tss(st, D3DTSS_ALPHAARG2));
        o.opaque = texture->shape().opaque;
        DWORD set = s.tss(st, D3DTSS_TEXCOORDINDEX) & 0xffff;
        if (s.layout.texSets > 0) {
            // A set the vertex lacks reads set 0.
            o.coordSet = (uint8_t)(set < (DWORD)s.layout.texSets ? set : 0);
        }
        StageTexture& t = out.stages[n];
        t.storage = static_cast<GlTexture*>(texture->storage());
        DWORD levels = texture->shape().levels;
        t.firstLevel = std::min<DWORD>(
            std::max<DWORD>(texture->lod(), s.tss(st, D3DTSS_MAXMIPLEVEL)), levels - 1);
        SamplerFilters(s.tss(st, D3DTSS_MINFILTER), s.tss(st, D3DTSS_MAGFILTER),
                       s.tss(st, D3DTSS_MIPFILTER), t.minFilter, t.magFilter);
        ++n;
    }
    k.stageCount = (uint8_t)n;
    for (int i = n; i < kMaxStages; ++i) {
        k.stages[i] = StageKey{};
        out.stages[i] = StageTexture{};
    }
}

void deriveFixed(const DeviceState& s, Derived& out) {
    FixedState& f = out.fixed;
    bool rhw = s.layout.rhw;
    f.depthTest = s.rs(D3DRS_ZENABLE) != D3DZB_FALSE;
    f.depthWrite = s.rs(D3DRS_ZWRITEENABLE) != FALSE;
    f.depthFunc = compareFunc(s.rs(D3DRS_ZFUNC));
    f.stencilTest = s.rs(D3DRS_STENCILENABLE) != FALSE;
    f.stencilFunc = compareFunc(s.rs(D3DRS_STENCILFUNC));
    f.stencilRef = (GLint)(s.rs(D3DRS_STENCILREF) & 0xff);
    f.stencilMask = s.rs(D3DRS_STENCILMASK) & 0xff;
    f.stencilWriteMask = s.rs(D3DRS_STENCILWRITEMASK) & 0xff;
    f.stencilFail = stencilOp(s.rs(D3DRS_STENCILFAIL));
    f.stencilDepthFail = stencilOp(s.rs(D3DRS_STENCILZFAIL));
    f.stencilPass = stencilOp(s.rs(D3DRS_STENCILPASS));
    f.blend = s.rs(D3DRS_ALPHABLENDENABLE) != FALSE;
    DWORD src = s.rs(D3DRS_SRCBLEND), dst = s.rs(D3DRS_DESTBLEND);
    // BOTHSRCALPHA and BOTHINVSRCALPHA as the source factor set the destination's as well.
    if (src == D3DBLEND_BOTHSRCALPHA) {
        src = D3DBLEND_SRCALPHA;
        dst = D3DBLEND_INVSRCALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
        src = D3DBLEND_INVSRCALPHA;
        dst = D3DBLEND_SRCALPHA;
    }
    f.srcFactor = blendFactor(src);
    f.dstFactor = blendFactor(dst);
    // On screen, row 0 at the top, a clockwise triangle is what OpenGL's window coordinates
    // (drawn with row 0 first) call counter-clockwise: its front face.
    DWORD cull = s.rs(D3DRS_CULLMODE);
    f.cull = cull == D3DCULL_CW || cull == D3DCULL_CCW;
    f.cullFace = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
    f.wireframe = s.rs(D3DRS_FILLMODE) == D3DFILL_WIREFRAME;
    f.flatFirstVertex = s.rs(D3DRS_SHADEMODE) == D3DSHADE_FLAT;
    DWORD cw = s.rs(D3DRS_COLORWRITEENABLE);
    f.colorMask[0] = (cw & D3DCOLORWRITEENABLE_RED) != 0;
    f.colorMask[1] = (cw & D3DCOLORWRITEENABLE_GREEN) != 0;
    f.colorMask[2] = (cw & D3DCOLORWRITEENABLE_BLUE) != 0;
    f.clipPlanes = rhw ? 0 : (uint8_t)(s.rs(D3DRS_CLIPPLANEENABLE) & ((1u << kMaxClipPlanes) - 1));
    const D3DVIEWPORT8& vp = s.viewport;
    f.viewport[0] = (GLint)vp.X;
    f.viewport[1] = (GLint)vp.Y;
    f.viewport[2] = (GLint)vp.Width;
    f.viewport[3] = (GLint)vp.Height;
    // Pretransformed depth is taken as it is, clamped to 0..1, and never clipped.
    f.depthNear = rhw ? 0.f : vp.MinZ;
    f.depthFar = rhw ? 1.f : vp.MaxZ;
    f.depthClamp = rhw;
}

void deriveKey(const DeviceState& s, Derived& out) {
    ShaderKey& k = out.key;
    const d3d8::VertexLayout& l = s.layout;
    k.pretransformed = l.rhw;
    k.hasNormal = l.normal >= 0;
    k.hasDiffuse = l.diffuse >= 0;
    k.hasSpecular = l.specular >= 0;
    k.lighting = !l.rhw && s.rs(D3DRS_LIGHTING) != FALSE;
    k.specular = s.rs(D3DRS_SPECULARENABLE) != FALSE;
    k.localViewer = s.rs(D3DRS_LOCALVIEWER) != FALSE;
    k.normalizeNormals = s.rs(D3DRS_NORMALIZENORMALS) != FALSE;
    k.diffuseSource = colorSource(s, D3DRS_DIFFUSEMATERIALSOURCE);
    k.ambientSource = colorSource(s, D3DRS_AMBIENTMATERIALSOURCE);
    k.specularSource = colorSource(s, D3DRS_SPECULARMATERIALSOURCE);
    k.emissiveSource = colorSource(s, D3DRS_EMISSIVEMATERIALSOURCE);
    k.clipPlanes = out.fixed.clipPlanes;
    k.flat = out.fixed.flatFirstVertex;
    // Table fog only: the factor is worked out per pixel from the eye-space depth.
    k.fog = s.rs(D3DRS_FOGENABLE) != FALSE && s.rs(D3DRS_FOGTABLEMODE) == D3DFOG_LINEAR;
    k.fogStep = s.rsFloat(D3DRS_FOGEND) == s.rsFloat(D3DRS_FOGSTART);
    k.alphaTest = s.rs(D3DRS_ALPHATESTENABLE) != FALSE;
    k.alphaFunc = compareOf(s.rs(D3DRS_ALPHAFUNC));
    for (int kind = 0; kind < kLightKinds; ++kind) {
        k.lights[kind] = k.lighting ? out.lightCounts[kind] : 0;
    }
    if (!k.lighting) {
        k.diffuseSource = k.ambientSource = k.specularSource = k.emissiveSource =
            ColorSource::Material;
    }
}

} // namespace

void SamplerFilters(DWORD minFilter, DWORD magFilter, DWORD mipFilter, GLenum& min, GLenum& mag) {
    // Filters from LINEAR on (anisotropic and the rest) sample linearly.
    bool minLinear = minFilter >= D3DTEXF_LINEAR, magLinear = magFilter >= D3DTEXF_LINEAR;
    mag = magLinear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == D3DTEXF_NONE) {
        min = minLinear ? GL_LINEAR : GL_NEAREST;
    } else if (mipFilter == D3DTEXF_POINT) {
        min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    } else {
        min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

void Derive(const DeviceState& s, d3d8::DerivedParts changed, Derived& out,
            uint64_t& versionSource) {
    using namespace d3d8;
    // The fixed state and the key are a few dozen reads: always worked out whole.
    out.layout = s.layout;
    deriveFixed(s, out);
    if (changed & (kPartLighting | kPartTransforms)) {
        deriveLights(s, out);
        out.uniforms.version[kGroupLights] = ++versionSource;
    }
    if (changed & (kPartStages | kPartVertexFormat)) {
        deriveStages(s, out); // coordinate sets depend on the vertex format
    }
    deriveKey(s, out);

    UniformValues& u = out.uniforms;
    if (changed & kPartTransforms) {
        D3DMATRIX worldView = multiply(s.world, s.view);
        store(multiply(worldView, s.projection), u.worldViewProj);
        store(worldView, u.worldView);
        store(s.world, u.world);
        storeNormalMatrix(worldView, u.normalMatrix);
        u.version[kGroupTransform] = ++versionSource;
    }
    if (changed & kPartClipping) {
        const D3DVIEWPORT8& vp = s.viewport;
        u.pixelOffset[0] = 1.f / (float)vp.Width;
        u.pixelOffset[1] = 1.f / (float)vp.Height;
        u.viewport[0] = (float)vp.X;
        u.viewport[1] = (float)vp.Y;
        u.viewport[2] = (float)vp.Width;
        u.viewport[3] = (float)vp.Height;
        u.version[kGroupViewport] = ++versionSource;
        std::memcpy(u.clipPlanes, s.clipPlanes, sizeof u.clipPlanes);
        u.version[kGroupClip] = ++versionSource;
    }
    if (changed & kPartLighting) {
        float ambient[4];
        unpackColor(s.rs(D3DRS_AMBIENT), ambient);
        std::memcpy(u.ambient, ambient, sizeof u.ambient);
        storeColor(s.material.Diffuse, u.materialDiffuse);
        storeColor(s.material.Ambient, u.materialAmbient);
        storeColor(s.material.Specular, u.materialSpecular);
        storeColor(s.material.Emissive, u.materialEmissive);
        u.materialPower = s.material.Power;
        u.version[kGroupMaterial] = ++versionSource;
    }
    if (changed & (kPartAlphaBlend | kPartFog | kPartStages)) {
        unpackColor(s.rs(D3DRS_TEXTUREFACTOR), u.textureFactor);
        u.alphaRef = (GLint)(s.rs(D3DRS_ALPHAREF) & 0xff);
        float fog[4];
        unpackColor(s.rs(D3DRS_FOGCOLOR), fog);
        std::memcpy(u.fogColor, fog, sizeof u.fogColor);
        float start = s.rsFloat(D3DRS_FOGSTART), end = s.rsFloat(D3DRS_FOGEND);
        u.fog[0] = end;
        u.fog[1] = end != start ? 1.f / (end - start) : 0.f;
        u.version[kGroupPixel] = ++versionSource;
    }
}

} // namespace kelvarn::gl
