// derive(): the front's state, in the platform's codes, turned into what the OpenGL device draws
// with: the fixed GL state of a draw, its shader key, the values of its uniforms and the
// textures of its stages. Nothing below this file sees a D3D* constant.
//
// Only the parts that changed are worked out again; each group of uniforms carries a version
// that moves whenever its values are worked out, so that a program uploads a group only when
// the one it holds is older.
#pragma once

#include "platform/d3d8/device_state.h"
#include "platform/d3d8/gl/gl_api.h"
#include "platform/d3d8/gl/gl_programs.h"
#include "platform/d3d8/gl/gl_shader_key.h"

#include <cstdint>

namespace kelvarn::d3d8 {
class TextureImpl;
}

namespace kelvarn::gl {

class GlTexture;

// GL state besides the program and the textures. Blend factors, compare functions and stencil
// operations are GL's enums.
struct FixedState {
    bool depthTest = false, depthWrite = true;
    GLenum depthFunc = GL_LEQUAL;
    bool stencilTest = false;
    GLenum stencilFunc = GL_ALWAYS;
    GLint stencilRef = 0;
    GLuint stencilMask = 0xff, stencilWriteMask = 0xff;
    GLenum stencilFail = GL_KEEP, stencilDepthFail = GL_KEEP, stencilPass = GL_KEEP;
    bool blend = false;
    GLenum srcFactor = GL_ONE, dstFactor = GL_ZERO;
    bool cull = false;
    GLenum cullFace = GL_BACK;
    bool wireframe = false;
    bool colorMask[3] = {true, true, true}; // alpha is never written: it stays 1
    uint8_t clipPlanes = 0;
    GLint viewport[4] = {}; // x, y from the top row (the frame buffer is drawn top row first)
    float depthNear = 0.f, depthFar = 1.f;
    bool depthClamp = false; // pretransformed vertices are not clipped at near and far
    bool flatFirstVertex = false;
    bool operator==(const FixedState&) const = default;
};

// A stage's texture and how it is sampled.
struct StageTexture {
    GlTexture* storage = nullptr;
    UINT firstLevel = 0; // the largest level sampled
    GLenum minFilter = GL_NEAREST, magFilter = GL_NEAREST;
};

struct UniformValues {
    float worldViewProj[16], worldView[16], world[16], normalMatrix[9];
    float pixelOffset[2], viewport[4];
    float lights[kMaxLights * kLightVectors * 4];
    float ambient[3], materialDiffuse[4], materialAmbient[4], materialSpecular[4],
        materialEmissive[4], materialPower;
    float clipPlanes[kMaxClipPlanes * 4];
    float textureFactor[4];
    GLint alphaRef;
    float fogColor[3], fog[2];
    uint64_t version[kGroupCount] = {};
};

struct Derived {
    d3d8::VertexLayout layout; // of the vertex format drawn with
    FixedState fixed;
    ShaderKey key{};
    UniformValues uniforms{};
    StageTexture stages[kMaxStages];
    uint8_t lightCounts[kLightKinds] = {}; // the enabled lights of each kind in uniforms
    int lightsLeftOut = 0;                 // enabled lights past kMaxLights
};

// Works out again the parts of out that the changed parts of state feed. versionSource gives
// the versions (each call takes the next one).
void Derive(const d3d8::DeviceState& state, d3d8::DerivedParts changed, Derived& out,
            uint64_t& versionSource);

// The GL sampler filters for the platform's minification, magnification and mip filters.
void SamplerFilters(DWORD minFilter, DWORD magFilter, DWORD mipFilter, GLenum& min, GLenum& mag);

} // namespace kelvarn::gl
