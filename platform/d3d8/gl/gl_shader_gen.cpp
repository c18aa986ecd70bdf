#include "platform/d3d8/gl/gl_shader_gen.h"

namespace kelvarn::gl {

namespace {

const char* header(Dialect d) {
    return d == Dialect::Glsl330
               ? "#version 330 core\nprecision highp float;\n"
               : "#version 300 es\nprecision highp float;\nprecision highp int;\n";
}

std::string num(int i) {
    return std::to_string(i);
}

// The expression of a colour the lighting takes from the material or from a vertex colour.
const char* sourceOf(ColorSource s, const char* material) {
    switch (s) {
    case ColorSource::VertexDiffuse:
        return "diffuseIn";
    case ColorSource::VertexSpecular:
        return "specularIn";
    default:
        return material;
    }
}

// The lights of one kind: directional lights have no position or range; spot lights add the
// cone.
void lightLoop(std::string& s, const ShaderKey& k, LightKind kind, int first) {
    int count = k.lights[kind];
    if (count == 0) {
        return;
    }
    const std::string base = num(first) + " + i * " + num(kLightVectors);
    s += "    for (int i = 0; i < " + num(count) + "; ++i) {\n";
    s += "        int at = " + base + ";\n";
    s += "        vec3 L;\n        float f = 1.0;\n";
    if (kind == kDirectional) {
        s += "        L = -uLights[at + " + num(kLightDirection) + "].xyz;\n";
    } else {
        s += "        vec3 d = uLights[at + " + num(kLightPosition) + "].xyz - pv;\n";
        s += "        float dist = length(d);\n";
        s += "        if (dist > uLights[at + " + num(kLightPosition) + "].w) continue;\n";
        s += "        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n";
        s += "        vec3 att = uLights[at + " + num(kLightAttenuation) + "].xyz;\n";
        s += "        float den = att.x + att.y * dist + att.z * dist * dist;\n";
        s += "        f = den > 0.0 ? 1.0 / den : 1.0;\n";
        if (kind == kSpot) {
            s += "        float rho = dot(-uLights[at + " + num(kLightDirection) + "].xyz, L);\n";
            s += "        float cosTheta = uLights[at + " + num(kLightDiffuse) + "].w;\n";
            s += "        float cosPhi = uLights[at + " + num(kLightSpecular) + "].w;\n";
            s += "        float falloff = uLights[at + " + num(kLightDirection) + "].w;\n";
            s += "        if (rho <= cosPhi) {\n            f = 0.0;\n";
            s += "        } else if (rho < cosTheta) {\n";
            s += "            float t = (rho - cosPhi) / (cosTheta - cosPhi);\n";
            s += "            f *= falloff == 1.0 ? t : pow(t, falloff);\n        }\n";
        }
        s += "        if (f <= 0.0) continue;\n";
    }
    s += "        float ndl = max(0.0, dot(n, L));\n";
    s += "        acc += f * (ma.rgb * uLights[at + " + num(kLightAmbient) +
         "].rgb + md.rgb * uLights[at + " + num(kLightDiffuse) + "].rgb * ndl);\n";
    if (k.specular) {
        s += "        if (ndl > 0.0) {\n";
        s += "            float sh = max(0.0, dot(n, safeNormalize(toEye + L)));\n";
        s += "            sh = uMaterialPower > 0.0 ? pow(sh, uMaterialPower) : 1.0;\n";
        s += "            spec += f * ms.rgb * uLights[at + " + num(kLightSpecular) +
             "].rgb * sh;\n";
        s += "        }\n";
    }
    s += "    }\n";
}

std::string inputOf(uint8_t arg, bool alpha) {
    std::string v;
    switch (arg & kInputMask) {
    case kInputDiffuse:
        v = "diffuse";
        break;
    case kInputCurrent:
        v = "current";
        break;
    case kInputTexture:
        v = "tex";
        break;
    case kInputFactor:
        v = "uTextureFactor";
        break;
    case kInputSpecular:
        v = "vec4(specular, 0.0)";
        break;
    default:
        v = "vec4(0.0)";
        break;
    }
    if (arg & kInputComplement) {
        v = "(vec4(1.0) - " + v + ")";
    }
    if (alpha) {
        return v + ".a";
    }
    return arg & kInputAlphaReplicate ? v + ".aaa" : v + ".rgb";
}

std::string operation(StageOp op, const std::string& a1, const std::string& a2, bool alpha) {
    const std::string one = alpha ? "1.0" : "vec3(1.0)";
    const std::string zero = alpha ? "0.0" : "vec3(0.0)";
    auto blend = [&](const char* w) {
        return "mix(" + a2 + ", " + a1 + ", " + std::string(w) + ")";
    };
    switch (op) {
    case StageOp::PassCurrent:
        return alpha ? "current.a" : "current.rgb";
    case StageOp::SelectArg1:
        return a1;
    case StageOp::SelectArg2:
        return a2;
    case StageOp::Modulate2x:
        return "min(" + a1 + " * " + a2 + " * 2.0, " + one + ")";
    case StageOp::Modulate4x:
        return "min(" + a1 + " * " + a2 + " * 4.0, " + one + ")";
    case StageOp::Add:
        return "min(" + a1 + " + " + a2 + ", " + one + ")";
    case StageOp::AddSigned:
        return "clamp(" + a1 + " + " + a2 + " - 0.5, 0.0, 1.0)";
    case StageOp::Subtract:
        return "max(" + a1 + " - " + a2 + ", " + zero + ")";
    case StageOp::BlendDiffuseAlpha:
        return blend("diffuse.a");
    case StageOp::BlendTextureAlpha:
        return blend("tex.a");
    case StageOp::BlendFactorAlpha:
        return blend("uTextureFactor.a");
    case StageOp::BlendCurrentAlpha:
        return blend("current.a");
    case StageOp::Modulate:
    default:
        return a1 + " * " + a2;
    }
}

const char* compareOp(Compare c) {
    switch (c) {
    case Compare::Less:
        return "<";
    case Compare::Equal:
        return "==";
    case Compare::LessEqual:
        return "<=";
    case Compare::Greater:
        return ">";
    case Compare::NotEqual:
        return "!=";
    case Compare::GreaterEqual:
        return ">=";
    default:
        return nullptr;
    }
}

// The coordinate sets the stages read, each declared once.
uint32_t coordSetsUsed(const ShaderKey& k) {
    uint32_t sets = 0;
    for (int i = 0; i < k.stageCount; ++i) {
        if (k.stages[i].coordSet != kNoCoordSet) {
            sets |= 1u << k.stages[i].coordSet;
        }
    }
    return sets;
}

const char* colorQualifier(const ShaderKey& k) {
    return k.flat ? "flat " : "";
}

} // namespace

std::string GenerateVertexShader(const ShaderKey& k, Dialect d) {
    std::string s = header(d);
    s += "invariant gl_Position;\n";
    s += "layout(location = " + num(kAttribPosition) + ") in vec4 aPosition;\n";
    bool lit = k.lighting && !k.pretransformed;
    if (lit && k.hasNormal) {
        s += "layout(location = " + num(kAttribNormal) + ") in vec3 aNormal;\n";
    }
    if (k.hasDiffuse) {
        s += "layout(location = " + num(kAttribDiffuse) + ") in vec4 aDiffuse;\n";
    }
    if (k.hasSpecular) {
        s += "layout(location = " + num(kAttribSpecular) + ") in vec4 aSpecular;\n";
    }
    uint32_t sets = coordSetsUsed(k);
    for (int set = 0; set < kMaxCoordSets; ++set) {
        if (sets >> set & 1) {
            s += "layout(location = " + num(kAttribTexCoord0 + set) + ") in vec2 aTexCoord" +
                 num(set) + ";\n";
        }
    }
    s += std::string(colorQualifier(k)) + "out vec4 vColor;\n";
    if (k.specular) {
        s += std::string(colorQualifier(k)) + "out vec3 vSpecular;\n";
    }
    for (int i = 0; i < k.stageCount; ++i) {
        s += "out vec2 vTexCoord" + num(i) + ";\n";
    }
    int planes = k.pretransformed ? 0 : k.clipPlanes;
    if (planes && d == Dialect::Essl300) {
        s += "out float vClip[" + num(kMaxClipPlanes) + "];\n";
    }
    if (k.pretransformed) {
        s += "uniform vec4 uViewport;\n";
    } else {
        s += "uniform mat4 uWorldViewProj;\nuniform vec2 uPixelOffset;\n";
    }
    if (planes) {
        s += "uniform mat4 uWorld;\nuniform vec4 uClipPlanes[" + num(kMaxClipPlanes) + "];\n";
    }
    if (lit) {
        s += "uniform mat4 uWorldView;\nuniform mat3 uNormalMatrix;\nuniform vec3 uAmbient;\n";
        s += "uniform vec4 uMaterialDiffuse, uMaterialAmbient, uMaterialSpecular, "
             "uMaterialEmissive;\n";
        if (k.specular) {
            s += "uniform float uMaterialPower;\n";
        }
        if (k.lightCount() > 0) {
            s += "uniform vec4 uLights[" + num(kLightVectors * k.lightCount()) + "];\n";
        }
        s += "vec3 safeNormalize(vec3 v) {\n    float len = length(v);\n"
             "    return len > 0.0 ? v / len : v;\n}\n";
    }

    s += "void main() {\n";
    if (k.pretransformed) {
        // Pixels to the viewport's [-1, 1], the centre of pixel (x, y) at x + 0.5, y + 0.5 of
        // the frame buffer; depth as given (the caller sets the depth range to 0..1); the
        // position times w = 1 / rhw, so that attributes are interpolated with that 1/w.
        s += "    float q = aPosition.w > 0.0 && aPosition.w < 3.0e38 ? aPosition.w : 1.0;\n";
        s += "    vec2 ndc = (aPosition.xy + 0.5 - uViewport.xy) * 2.0 / uViewport.zw - 1.0;\n";
        s += "    gl_Position = vec4(ndc, aPosition.z * 2.0 - 1.0, 1.0) / q;\n";
    } else {
        s += "    vec4 p = vec4(aPosition.xyz, 1.0);\n";
        s += "    vec4 c = uWorldViewProj * p;\n";
        s += "    gl_Position = vec4(c.x + c.w * uPixelOffset.x, c.w * uPixelOffset.y - c.y,"
             " 2.0 * c.z - c.w, c.w);\n";
    }
    if (planes) {
        s += "    vec4 wp = uWorld * p;\n";
        for (int i = 0; i < kMaxClipPlanes; ++i) {
            if (planes >> i & 1) {
                s += std::string("    ") + (d == Dialect::Glsl330 ? "gl_ClipDistance[" : "vClip[") +
                     num(i) + "] = dot(uClipPlanes[" + num(i) + "], wp);\n";
            }
        }
    }
    s += std::string("    vec4 diffuseIn = ") + (k.hasDiffuse ? "aDiffuse.bgra" : "vec4(1.0)") +
         ";\n";
    s += std::string("    vec4 specularIn = ") + (k.hasSpecular ? "aSpecular.bgra" : "vec4(0.0)") +
         ";\n";
    if (!lit) {
        s += "    vColor = diffuseIn;\n";
        if (k.specular) {
            s += "    vSpecular = specularIn.rgb;\n";
        }
    } else {
        s += std::string("    vec4 md = ") + sourceOf(k.diffuseSource, "uMaterialDiffuse") + ";\n";
        s += std::string("    vec4 ma = ") + sourceOf(k.ambientSource, "uMaterialAmbient") + ";\n";
        s +=
            std::string("    vec4 ms = ") + sourceOf(k.specularSource, "uMaterialSpecular") + ";\n";
        s +=
            std::string("    vec4 me = ") + sourceOf(k.emissiveSource, "uMaterialEmissive") + ";\n";
        s += "    vec3 pv = (uWorldView * p).xyz;\n";
        s += std::string("    vec3 n = ") +
             (k.hasNormal ? "uNormalMatrix * aNormal" : "vec3(0.0)") + ";\n";
        if (k.normalizeNormals) {
            s += "    n = safeNormalize(n);\n";
        }
        s += "    vec3 acc = uAmbient * ma.rgb + me.rgb;\n";
        s += "    vec3 spec = vec3(0.0);\n";
        if (k.specular) {
            s += std::string("    vec3 toEye = ") +
                 (k.localViewer ? "safeNormalize(-pv)" : "vec3(0.0, 0.0, 1.0)") + ";\n";
        }
        int first = 0;
        for (LightKind kind : {kDirectional, kPoint, kSpot}) {
            lightLoop(s, k, kind, first);
            first += k.lights[kind] * kLightVectors;
        }
        s += "    vColor = vec4(clamp(acc, 0.0, 1.0), clamp(md.a, 0.0, 1.0));\n";
        if (k.specular) {
            s += "    vSpecular = clamp(spec, 0.0, 1.0);\n";
        }
    }
    for (int i = 0; i < k.stageCount; ++i) {
        uint8_t set = k.stages[i].coordSet;
        s += "    vTexCoord" + num(i) + " = " +
             (set == kNoCoordSet ? std::string("vec2(0.0)") : "aTexCoord" + num(set)) + ";\n";
    }
    s += "}\n";
    return s;
}

std::string GenerateFragmentShader(const ShaderKey& k, Dialect d) {
    std::string s = header(d);
    s += std::string(colorQualifier(k)) + "in vec4 vColor;\n";
    if (k.specular) {
        s += std::string(colorQualifier(k)) + "in vec3 vSpecular;\n";
    }
    for (int i = 0; i < k.stageCount; ++i) {
        s += "in vec2 vTexCoord" + num(i) + ";\n";
        s += "uniform sampler2D uTexture" + num(i) + ";\n";
    }
    int planes = k.pretransformed ? 0 : k.clipPlanes;
    if (planes && d == Dialect::Essl300) {
        s += "in float vClip[" + num(kMaxClipPlanes) + "];\n";
    }
    s += "uniform vec4 uTextureFactor;\n";
    const char* cmp = compareOp(k.alphaFunc);
    bool alphaTest = k.alphaTest && k.alphaFunc != Compare::Always;
    if (alphaTest && cmp) {
        s += "uniform int uAlphaRef;\n";
    }
    if (k.fog) {
        s += "uniform vec3 uFogColor;\nuniform vec2 uFog;\n";
    }
    s += "out vec4 fragColor;\n";
    s += "void main() {\n";
    for (int i = 0; i < kMaxClipPlanes && d == Dialect::Essl300; ++i) {
        if (planes >> i & 1) {
            s += "    if (vClip[" + num(i) + "] < 0.0) discard;\n";
        }
    }
    s += "    vec4 diffuse = vColor;\n";
    s += std::string("    vec3 specular = ") + (k.specular ? "vSpecular" : "vec3(0.0)") + ";\n";
    s += "    vec4 current = diffuse;\n";
    s += "    vec4 tex;\n";
    for (int i = 0; i < k.stageCount; ++i) {
        const StageKey& st = k.stages[i];
        s += "    tex = texture(uTexture" + num(i) + ", vTexCoord" + num(i) + ")" +
             (d == Dialect::Essl300 ? ".bgra" : "") + ";\n";
        if (st.opaque) {
            s += "    tex.a = 1.0;\n";
        }
        std::string rgb = operation(st.colorOp, inputOf(st.colorArg1, false),
                                    inputOf(st.colorArg2, false), false);
        std::string a =
            operation(st.alphaOp, inputOf(st.alphaArg1, true), inputOf(st.alphaArg2, true), true);
        // Both read the previous stage's value: the new one is made whole, then taken.
        s += "    current = vec4(" + rgb + ", " + a + ");\n";
    }
    if (alphaTest) {
        if (!cmp) {
            s += "    discard;\n"; // NEVER
        } else {
            s += "    int alpha = int(clamp(current.a, 0.0, 1.0) * 255.0 + 0.5);\n";
            s += std::string("    if (!(alpha ") + cmp + " uAlphaRef)) discard;\n";
        }
    }
    if (k.specular) {
        s += "    current.rgb = min(current.rgb + specular, vec3(1.0));\n";
    }
    if (k.fog) {
        // The eye-space depth is w, which gl_FragCoord holds as 1 / w.
        s += "    float w = 1.0 / gl_FragCoord.w;\n";
        if (k.fogStep) {
            s += "    float f = w < uFog.x ? 1.0 : 0.0;\n";
        } else {
            s += "    float f = clamp((uFog.x - w) * uFog.y, 0.0, 1.0);\n";
        }
        s += "    current.rgb = current.rgb * f + uFogColor * (1.0 - f);\n";
    }
    s += "    fragColor = current;\n";
    s += "}\n";
    return s;
}

} // namespace kelvarn::gl
