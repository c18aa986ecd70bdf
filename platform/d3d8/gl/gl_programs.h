// Linked programs by shader key: each key is turned into GLSL and compiled the first time a draw
// needs it, and never again for the device's life. A key whose code the driver refuses is
// remembered as refused (its draws draw nothing) and its log is kept for the trace.
#pragma once

#include "platform/d3d8/gl/gl_api.h"
#include "platform/d3d8/gl/gl_shader_key.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace kelvarn::gl {

// The uniforms of shader_gen.h, by number.
enum Uniform : int {
    kWorldViewProj,
    kWorldView,
    kWorld,
    kNormalMatrix,
    kPixelOffset,
    kViewport,
    kLights,
    kAmbient,
    kMaterialDiffuse,
    kMaterialAmbient,
    kMaterialSpecular,
    kMaterialEmissive,
    kMaterialPower,
    kClipPlanes,
    kTextureFactor,
    kAlphaRef,
    kFogColor,
    kFog,
    kUniformCount
};

// Groups of uniforms that change together; a program remembers which version of each it holds.
enum UniformGroup : int {
    kGroupTransform, // world-view-projection, world-view, world, normal matrix
    kGroupViewport,  // pixel offset, viewport
    kGroupLights,
    kGroupMaterial, // material and ambient
    kGroupClip,
    kGroupPixel, // texture factor, alpha reference, fog
    kGroupCount
};

struct Program {
    GLuint id = 0;   // 0: the driver refused the key's code
    std::string log; // the driver's reason then
    bool reported = false;
    GLint location[kUniformCount];
    uint64_t version[kGroupCount] = {}; // 0: never uploaded
};

class ProgramCache {
public:
    explicit ProgramCache(Dialect dialect) : dialect_(dialect) {}
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // The key's program, compiled now if it is new.
    Program& get(const ShaderKey& key);
    size_t compiled() const { return compiled_; } // programs compiled so far
    void clear();

private:
    Dialect dialect_;
    std::unordered_map<ShaderKey, std::unique_ptr<Program>, ShaderKeyHash> programs_;
    // The last key asked for: most draws use the key of the draw before.
    const ShaderKey* lastKey_ = nullptr;
    Program* last_ = nullptr;
    size_t compiled_ = 0;
};

// Compiles and links one program from the two sources; 0 and the driver's log on failure.
GLuint LinkProgram(const std::string& vertex, const std::string& fragment, std::string& log);

} // namespace kelvarn::gl
