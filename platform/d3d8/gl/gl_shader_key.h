// The fixed function as the OpenGL device draws it: everything that decides the code of a
// draw's shaders, in the device's own vocabulary, as one small value. derive() fills it from the
// device state; the program cache compiles each distinct key once; everything else a draw needs
// (matrices, light values, colours, fog distances, reference values) is a uniform.
//
// A key is compared and hashed byte by byte, so it holds only bytes and is always built from a
// value-initialised key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kelvarn::gl {

// The shading language the generator writes: GLSL 3.30 core for desktop OpenGL, GLSL ES 3.00
// for WebGL 2. The ES form has no gl_ClipDistance (the fragment shader discards instead) and
// takes texels uploaded as R, G, B, A bytes in the device's B, G, R, A order (it swizzles).
enum class Dialect : uint8_t { Glsl330, Essl300 };

constexpr int kMaxStages = 3;     // texture stages combined
constexpr int kMaxLights = 16;    // lights of a draw; later ones are left out
constexpr int kMaxClipPlanes = 6; // user clip planes
constexpr int kMaxCoordSets = 8;  // texture coordinate sets of a vertex
constexpr uint8_t kNoCoordSet = 0xff;

enum class StageOp : uint8_t {
    PassCurrent, // the previous stage's value (an alpha operation that is off)
    SelectArg1,
    SelectArg2,
    Modulate,
    Modulate2x,
    Modulate4x,
    Add,
    AddSigned,
    Subtract,
    BlendDiffuseAlpha, // arg1 * a + arg2 * (1 - a), a from the named source
    BlendTextureAlpha,
    BlendFactorAlpha,
    BlendCurrentAlpha,
};

// A stage argument: one of these registers, optionally complemented and/or with its alpha
// replicated into the colour (the flags below, added to the register).
enum StageInput : uint8_t {
    kInputDiffuse = 0,
    kInputCurrent = 1,
    kInputTexture = 2,
    kInputFactor = 3,
    kInputSpecular = 4,
    kInputZero = 5,
    kInputMask = 0x0f,
    kInputComplement = 0x10,
    kInputAlphaReplicate = 0x20,
};

enum class Compare : uint8_t {
    Never,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always
};

// Where a lit colour takes its material colour from.
enum class ColorSource : uint8_t { Material, VertexDiffuse, VertexSpecular };

enum LightKind : uint8_t { kDirectional = 0, kPoint = 1, kSpot = 2, kLightKinds = 3 };

struct StageKey {
    uint8_t coordSet = kNoCoordSet; // vertex coordinate set, kNoCoordSet: (0, 0)
    StageOp colorOp = StageOp::Modulate;
    uint8_t colorArg1 = kInputTexture, colorArg2 = kInputCurrent;
    StageOp alphaOp = StageOp::PassCurrent;
    uint8_t alphaArg1 = kInputTexture, alphaArg2 = kInputCurrent;
    uint8_t opaque = 0; // the texture has no alpha: it reads 1
};

struct ShaderKey {
    // The vertex.
    uint8_t pretransformed = 0; // positions already in pixels, with 1/w: never lit or clipped
    uint8_t hasNormal = 0, hasDiffuse = 0, hasSpecular = 0;
    // Lighting.
    uint8_t lighting = 0;
    uint8_t lights[kLightKinds] = {}; // lights of each kind, in the order of the uniforms
    uint8_t specular = 0;             // the specular colour is lit and added after the stages
    uint8_t localViewer = 0;
    uint8_t normalizeNormals = 0;
    ColorSource diffuseSource = ColorSource::Material, ambientSource = ColorSource::Material,
                specularSource = ColorSource::Material, emissiveSource = ColorSource::Material;
    uint8_t clipPlanes = 0; // bit k: user plane k, in world space
    uint8_t flat = 0;       // colours of a triangle's first vertex
    // The pixel.
    uint8_t fog = 0;     // linear fog on eye-space depth
    uint8_t fogStep = 0; // start == end: a pixel is fogged wholly from the end on
    uint8_t alphaTest = 0;
    Compare alphaFunc = Compare::Always;
    uint8_t stageCount = 0;
    StageKey stages[kMaxStages];

    int lightCount() const { return lights[kDirectional] + lights[kPoint] + lights[kSpot]; }
    bool operator==(const ShaderKey& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
static_assert(std::is_trivially_copyable_v<ShaderKey> && alignof(ShaderKey) == 1,
              "keys are compared and hashed as bytes");

struct ShaderKeyHash {
    size_t operator()(const ShaderKey& k) const {
        const auto* p = reinterpret_cast<const uint8_t*>(&k);
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof k; ++i) {
            h = (h ^ p[i]) * 1099511628211ull;
        }
        return (size_t)h;
    }
};

// Vertex attribute locations, fixed for every program.
constexpr int kAttribPosition = 0;
constexpr int kAttribNormal = 1;
constexpr int kAttribDiffuse = 2;
constexpr int kAttribSpecular = 3;
constexpr int kAttribTexCoord0 = 4; // set s at kAttribTexCoord0 + s

// Per light, in the uniform array uLights, kLightVectors vec4 in this order.
enum LightVector : int {
    kLightPosition,    // xyz: view space; w: range
    kLightDirection,   // xyz: view space, normalised, the way the light shines; w: falloff
    kLightDiffuse,     // rgb; a: cos(theta / 2)
    kLightSpecular,    // rgb; a: cos(phi / 2)
    kLightAmbient,     // rgb
    kLightAttenuation, // x, y, z: constant, linear and quadratic attenuation
    kLightVectors
};

} // namespace kelvarn::gl
