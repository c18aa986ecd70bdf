#include "platform/d3d8/gl/gl_programs.h"

#include "platform/d3d8/gl/gl_shader_gen.h"

#include <vector>

namespace kelvarn::gl {

namespace {

constexpr const char* kUniformNames[kUniformCount] = {
    "uWorldViewProj",   "uWorldView",        "uWorld",
    "uNormalMatrix",    "uPixelOffset",      "uViewport",
    "uLights",          "uAmbient",          "uMaterialDiffuse",
    "uMaterialAmbient", "uMaterialSpecular", "uMaterialEmissive",
    "uMaterialPower",   "uClipPlanes",       "uTextureFactor",
    "uAlphaRef",        "uFogColor",         "uFog"};

// A shader's or a program's info log, read with the matching pair of calls.
template <class GetLength, class GetText>
std::string infoLog(GLuint object, GetLength getLength, GetText getText) {
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(length > 0 ? (size_t)length : 1, '\0');
    getText(object, (GLsizei)text.size(), nullptr, text.data());
    return text.data();
}

GLuint compile(GLenum type, const std::string& source, std::string& log) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        log = std::string(type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") +
              infoLog(shader, glGetShaderiv, glGetShaderInfoLog);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GLuint LinkProgram(const std::string& vertex, const std::string& fragment, std::string& log) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, log);
    if (!vs) {
        return 0;
    }
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, log);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        log = "link: " + infoLog(program, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

ProgramCache::~ProgramCache() {
    clear();
}

void ProgramCache::clear() {
    for (auto& [key, program] : programs_) {
        if (program->id) {
            glDeleteProgram(program->id);
        }
    }
    programs_.clear();
    lastKey_ = nullptr;
    last_ = nullptr;
}

Program& ProgramCache::get(const ShaderKey& key) {
    if (lastKey_ && *lastKey_ == key) {
        return *last_;
    }
    auto it = programs_.find(key);
    if (it == programs_.end()) {
        auto program = std::make_unique<Program>();
        program->id = LinkProgram(GenerateVertexShader(key, dialect_),
                                  GenerateFragmentShader(key, dialect_), program->log);
        ++compiled_;
        if (program->id) {
            for (int u = 0; u < kUniformCount; ++u) {
                program->location[u] = glGetUniformLocation(program->id, kUniformNames[u]);
            }
            // Stage i samples texture unit i, for good.
            glUseProgram(program->id);
            for (int i = 0; i < kMaxStages; ++i) {
                std::string name = "uTexture" + std::to_string(i);
                GLint at = glGetUniformLocation(program->id, name.c_str());
                if (at >= 0) {
                    glUniform1i(at, i);
                }
            }
        }
        it = programs_.emplace(key, std::move(program)).first;
    }
    lastKey_ = &it->first;
    last_ = it->second.get();
    return *last_;
}

} // namespace kelvarn::gl
