// The generated GLSL compiles and links, in both dialects, for keys that between them use every
// operation, argument, light kind and pixel feature the generator knows. Needs an OpenGL driver
// (Mesa's llvmpipe in CI); skipped with the reason where there is none.
#include "platform/d3d8/gl/gl_context.h"
#include "platform/d3d8/gl/gl_programs.h"
#include "platform/d3d8/gl/gl_shader_gen.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kelvarn::gl {
namespace {

struct KeyCase {
    const char* name;
    std::function<void(ShaderKey&)> make;
};

StageKey stage(StageOp colorOp, uint8_t a1, uint8_t a2, StageOp alphaOp = StageOp::PassCurrent,
               uint8_t coordSet = 0) {
    StageKey s;
    s.coordSet = coordSet;
    s.colorOp = colorOp;
    s.colorArg1 = a1;
    s.colorArg2 = a2;
    s.alphaOp = alphaOp;
    s.alphaArg1 = a1;
    s.alphaArg2 = a2;
    return s;
}

std::vector<KeyCase> keyCases() {
    std::vector<KeyCase> cases = {
        {"unlit untextured", [](ShaderKey&) {}},
        {"pretransformed text",
         [](ShaderKey& k) {
             k.pretransformed = 1;
             k.hasDiffuse = 1;
             k.stageCount = 1;
             k.stages[0] =
                 stage(StageOp::Modulate, kInputTexture, kInputDiffuse, StageOp::Modulate);
         }},
        {"lit world with every light kind, specular and fog",
         [](ShaderKey& k) {
             k.hasNormal = 1;
             k.lighting = 1;
             k.lights[kDirectional] = 2;
             k.lights[kPoint] = 3;
             k.lights[kSpot] = 2;
             k.specular = 1;
             k.localViewer = 1;
             k.normalizeNormals = 1;
             k.fog = 1;
             k.stageCount = 2;
             k.stages[0] = stage(StageOp::SelectArg1, kInputTexture, kInputDiffuse);
             k.stages[1] =
                 stage(StageOp::Modulate, kInputTexture, kInputCurrent, StageOp::PassCurrent, 1);
         }},
        {"vertex colours as material sources",
         [](ShaderKey& k) {
             k.hasNormal = k.hasDiffuse = k.hasSpecular = 1;
             k.lighting = 1;
             k.lights[kPoint] = 1;
             k.specular = 1;
             k.diffuseSource = ColorSource::VertexDiffuse;
             k.ambientSource = ColorSource::VertexDiffuse;
             k.specularSource = ColorSource::VertexSpecular;
             k.emissiveSource = ColorSource::VertexSpecular;
         }},
        {"reflection: clip planes, flat, fog step",
         [](ShaderKey& k) {
             k.clipPlanes = 0x3f;
             k.flat = 1;
             k.fog = 1;
             k.fogStep = 1;
         }},
        {"alpha test never",
         [](ShaderKey& k) {
             k.alphaTest = 1;
             k.alphaFunc = Compare::Never;
         }},
        {"three stages without coordinates, opaque",
         [](ShaderKey& k) {
             k.stageCount = 3;
             for (int i = 0; i < 3; ++i) {
                 k.stages[i] = stage(StageOp::Add, kInputTexture, kInputCurrent);
                 k.stages[i].coordSet = kNoCoordSet;
                 k.stages[i].opaque = 1;
             }
         }},
    };
    // Every operation, as colour and alpha, with arguments that use every input and modifier.
    const uint8_t inputs[] = {kInputDiffuse, kInputCurrent,  kInputTexture,
                              kInputFactor,  kInputSpecular, kInputZero};
    for (int op = (int)StageOp::PassCurrent; op <= (int)StageOp::BlendCurrentAlpha; ++op) {
        cases.push_back({"operation", [op, inputs](ShaderKey& k) {
                             k.specular = 1;
                             k.hasSpecular = 1;
                             k.stageCount = 1;
                             uint8_t a1 = inputs[op % 6] | kInputComplement;
                             uint8_t a2 = inputs[(op + 1) % 6] | kInputAlphaReplicate;
                             StageOp colorOp =
                                 op == (int)StageOp::PassCurrent ? StageOp::Modulate : (StageOp)op;
                             k.stages[0] = stage(colorOp, a1, a2, (StageOp)op, 7);
                         }});
    }
    for (int c = (int)Compare::Never; c <= (int)Compare::Always; ++c) {
        cases.push_back({"alpha compare", [c](ShaderKey& k) {
                             k.alphaTest = 1;
                             k.alphaFunc = (Compare)c;
                         }});
    }
    return cases;
}

void compileAll(Api api, Dialect dialect) {
    std::string reason;
    std::unique_ptr<Context> context = CreateOffscreenContext(reason, api);
    if (!context) {
        GTEST_SKIP() << "no usable OpenGL driver: " << reason;
    }
    for (const KeyCase& c : keyCases()) {
        ShaderKey key{};
        c.make(key);
        std::string vertex = GenerateVertexShader(key, dialect);
        std::string fragment = GenerateFragmentShader(key, dialect);
        std::string log;
        GLuint program = LinkProgram(vertex, fragment, log);
        EXPECT_NE(program, 0u) << c.name << "\n" << log << "\n" << vertex << "\n" << fragment;
        glDeleteProgram(program);
    }
}

TEST(GlShaderTest, DesktopDialectCompiles) {
    compileAll(Api::Desktop, Dialect::Glsl330);
}

TEST(GlShaderTest, WebDialectCompilesOnOpenGlEs) {
    compileAll(Api::Es3, Dialect::Essl300);
}

TEST(GlShaderTest, EachKeyIsCompiledOnce) {
    std::string reason;
    std::unique_ptr<Context> context = CreateOffscreenContext(reason);
    if (!context) {
        GTEST_SKIP() << "no usable OpenGL driver: " << reason;
    }
    ProgramCache cache(Dialect::Glsl330);
    ShaderKey a{}, b{};
    b.fog = 1;
    Program* first = &cache.get(a);
    EXPECT_NE(first->id, 0u);
    cache.get(b);
    EXPECT_EQ(&cache.get(a), first);
    cache.get(b);
    EXPECT_EQ(cache.compiled(), 2u);
}

} // namespace
} // namespace kelvarn::gl
