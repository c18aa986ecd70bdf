#include "platform/d3d8/gl/gl_backend.h"

#include "platform/d3d8/displays.h"
#include "platform/d3d8/gl/gl_api.h"
#include "platform/d3d8/gl/gl_context.h"
#include "platform/d3d8/gl/gl_derive.h"
#include "platform/d3d8/gl/gl_programs.h"
#include "platform/d3d8/gl/gl_texture.h"
#include "platform/d3d8/gl/gl_vertices.h"
#include "platform/d3d8/resources.h"
#include "platform/d3dx/dxtrace.h"


#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace kelvarn::gl {

namespace {

constexpr char kFile[] = "platform/d3d8/gl/gl_backend.cpp";

void report(int line, const std::string& message) {
    DXTraceA(kFile, (DWORD)line, D3DERR_DRIVERINTERNALERROR, message.c_str(), FALSE);
}

GLenum primitiveMode(d3d8::Primitive p) {
    switch (p) {
    case d3d8::Primitive::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case d3d8::Primitive::TriangleFan:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

void setEnabled(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// Where the vertex attributes point: a draw from the same buffer, layout and stride as the
// last needs no new pointers.
struct AttributeSource {
    GLuint buffer = 0;
    size_t base = 0;
    UINT stride = 0;
    DWORD layoutKey = ~0u;
    bool operator==(const AttributeSource&) const = default;
};

DWORD layoutKeyOf(const d3d8::VertexLayout& l) {
    return (DWORD)l.size | (DWORD)(l.normal + 1) << 8 | (DWORD)(l.diffuse + 1) << 14 |
           (DWORD)(l.specular + 1) << 20 | (DWORD)l.texSets << 26 | (DWORD)l.rhw << 30;
}

class GlBackend final : public d3d8::Backend {
public:
    explicit GlBackend(std::unique_ptr<Context> context, void* window)
        : context_(std::move(context)), window_(window),
          programs_(kDialect) {
        glGenVertexArrays(1, &vertexArray_);
        glBindVertexArray(vertexArray_);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        // Flat shading takes the colours of a triangle's first vertex (of a fan's, the first
        // after the centre), as the platform does.
        ProvokeWithFirstVertex();
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // Presents do not wait for the display, as the software device's do not.
        context_->setSwapInterval(0);
    }

    ~GlBackend() override {
        context_->makeCurrent();
        restoreWindowMode();
        // The storages outlive the backend when their textures do: they keep their texels and
        // lose their GL copies.
        for (GlTexture* t : storages_) {
            textures_.release(*t);
        }
        programs_.clear();
        glDeleteRenderbuffers(2, renderbuffers_);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteVertexArrays(1, &vertexArray_);
    }

    void resize(UINT width, UINT height) override {
        context_->makeCurrent();
        width_ = width;
        height_ = height;
        if (!renderbuffers_[0]) {
            glGenRenderbuffers(2, renderbuffers_);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, (GLsizei)width, (GLsizei)height);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, (GLsizei)width,
                              (GLsizei)height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffers_[1]);
        GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            report(__LINE__,
                   "the frame buffer is incomplete (status " + std::to_string(status) + ")");
        }
        // As the software device starts: black, far depth, stencil 0; alpha 1 for good.
        d3d8::ClearRect all{0, 0, (int)width, (int)height};
        clearRects(&all, 1, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, 0,
                   1.f, 0);
    }

    bool attachWindow(void* window, bool windowed, const D3DDISPLAYMODE* mode) override {
        if (window != window_) {
            return false; // a context is made for one window, at creation
        }
        if (mode) {
            fullscreen_ = d3d8::ShowInMode(window_, windowed, *mode);
        }
        return true;
    }

    void showCursor(bool shown) override {
        if (window_) {
            d3d8::ShowWindowCursor(window_, shown);
        }
    }

    d3d8::TextureStorage* createTexture(const d3d8::TextureShape& shape) override {
        auto* t = new GlTexture(shape);
        storages_.insert(t);
        return t;
    }

    void destroyTexture(d3d8::TextureStorage* storage) override {
        auto* t = static_cast<GlTexture*>(storage);
        context_->makeCurrent();
        textures_.release(*t);
        storages_.erase(t);
        delete t;
    }

    void derive(const d3d8::DeviceState& state, d3d8::DerivedParts changed) override {
        Derive(state, changed, derived_, versions_);
        if (derived_.lightsLeftOut > 0 && !warnedLights_) {
            warnedLights_ = true;
            report(__LINE__, std::to_string(derived_.lightsLeftOut) +
                                 " enabled lights beyond the " + std::to_string(kMaxLights) +
                                 " a draw takes are left out");
        }
    }

    void draw(const d3d8::DrawCall& call) override {
        context_->makeCurrent();
        Program& program = programs_.get(derived_.key);
        if (!program.id) {
            if (!program.reported) {
                program.reported = true;
                report(__LINE__, "the driver refused a generated shader: " + program.log);
            }
            return;
        }
        applyFixed(derived_.fixed);
        if (program.id != boundProgram_) {
            glUseProgram(program.id);
            boundProgram_ = program.id;
        }
        uploadUniforms(program);
        for (int i = 0; i < derived_.key.stageCount; ++i) {
            const StageTexture& st = derived_.stages[i];
            textures_.bind(*st.storage, i, st.firstLevel, st.minFilter, st.magFilter);
        }
        const d3d8::VertexLayout& layout = derived_.layout;
        UINT count = d3d8::VertexCount(call.primitive, call.primitives);
        size_t bytes = (size_t)(count - 1) * call.stride + layout.size;
        AttributeSource source;
        GLint first = 0;
        if (call.buffer) {
            const auto* vb = static_cast<const d3d8::VertexBufferImpl*>(call.buffer);
            source.buffer =
                buffers_.get(call.buffer, call.bufferVersion, vb->bytes(), vb->length(), frame_);
            // Whole vertices from the buffer's start: the pointers stay for the next draw.
            if (call.bufferOffset % call.stride == 0) {
                first = (GLint)(call.bufferOffset / call.stride);
            } else {
                source.base = call.bufferOffset;
            }
        } else {
            source.buffer = stream_.write(call.vertices, bytes, source.base);
        }
        source.stride = call.stride;
        source.layoutKey = layoutKeyOf(layout);
        if (!(source == attributes_)) {
            pointAttributes(source, layout);
            attributes_ = source;
        }
        DrawTriangles(primitiveMode(call.primitive), first, (GLsizei)count,
                      derived_.fixed.wireframe);
    }

    void clear(const d3d8::ClearCall& call) override {
        context_->makeCurrent();
        GLbitfield bits = (call.color ? GL_COLOR_BUFFER_BIT : 0) |
                          (call.depth ? GL_DEPTH_BUFFER_BIT : 0) |
                          (call.stencil ? GL_STENCIL_BUFFER_BIT : 0);
        clearRects(call.rects, call.rectCount, bits, call.argb, call.z, call.stencilValue);
    }

    void present() override {
        context_->makeCurrent();
        ++frame_;
        if (frame_ % 64 == 0) {
            buffers_.sweep(frame_);
        }
        // Errors are looked at in the first frame and every 64th: asking waits for the driver to
        // catch up, which in a browser is a round trip to the GPU process that ends the
        // overlap of drawing and showing (four fifths of a frame's time on WebGL 2).
        if (frame_ % 64 == 1 && !warnedError_) {
            GLenum error = glGetError();
            if (error != GL_NO_ERROR) {
                warnedError_ = true;
                report(__LINE__, "OpenGL error " + std::to_string(error) + " in the frames so far");
            }
        }
        if (!window_) {
            glFlush();
            return;
        }
        int dw = 0, dh = 0;
        context_->drawableSize(dw, dh);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Top row first in the frame buffer; the window's first row is its bottom one.
        glBlitFramebuffer(0, 0, (GLint)width_, (GLint)height_, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        context_->swap();
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    }

    void finish() override {
        context_->makeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        WaitForDriver();
    }

    void readBack(void* dst, size_t dstPitch) override {
        context_->makeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        const PixelLayout layout = ReadBackPixels();
        auto* out = static_cast<uint8_t*>(dst);
        if (dstPitch % 4 == 0) {
            glPixelStorei(GL_PACK_ROW_LENGTH, (GLint)(dstPitch / 4));
            glReadPixels(0, 0, (GLsizei)width_, (GLsizei)height_, layout.format, layout.type, out);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        } else {
            for (UINT y = 0; y < height_; ++y) {
                glReadPixels(0, (GLint)y, (GLsizei)width_, 1, layout.format, layout.type,
                             out + y * dstPitch);
            }
        }
        if (layout.format == GL_RGBA) {
            for (UINT y = 0; y < height_; ++y) {
                uint8_t* row = out + y * dstPitch;
                for (UINT x = 0; x < width_; ++x) {
                    std::swap(row[4 * x], row[4 * x + 2]);
                }
            }
        }
    }

    void setThreads(unsigned) override {}
    unsigned threads() const override { return 1; }
    void addCounters(DeviceCounters&) const override {}
    void resetCounters() override {}

private:
    void restoreWindowMode() {
        if (fullscreen_) {
            d3d8::LeaveFullscreen(window_);
            fullscreen_ = false;
        }
    }

    void clearRects(const d3d8::ClearRect* rects, UINT count, GLbitfield bits, uint32_t argb,
                    float z, uint8_t stencil) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        // Clears write whatever the masks of drawing say; alpha stays 1.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xff);
        glClearColor((float)((argb >> 16) & 0xff) / 255.f, (float)((argb >> 8) & 0xff) / 255.f,
                     (float)(argb & 0xff) / 255.f, 1.f);
        ClearDepthTo(z);
        glClearStencil(stencil);
        glEnable(GL_SCISSOR_TEST);
        for (UINT i = 0; i < count; ++i) {
            const d3d8::ClearRect& r = rects[i];
            glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            glClear(bits);
        }
        glDisable(GL_SCISSOR_TEST);
        appliedValid_ = false; // the masks are drawing's again at the next draw
    }

    void applyFixed(const FixedState& f) {
        const FixedState& a = applied_;
        bool all = !appliedValid_;
        if (all || f.depthTest != a.depthTest) {
            setEnabled(GL_DEPTH_TEST, f.depthTest);
        }
        if (all || f.depthWrite != a.depthWrite) {
            glDepthMask(f.depthWrite ? GL_TRUE : GL_FALSE);
        }
        if (all || f.depthFunc != a.depthFunc) {
            glDepthFunc(f.depthFunc);
        }
        if (all || f.stencilTest != a.stencilTest) {
            setEnabled(GL_STENCIL_TEST, f.stencilTest);
        }
        if (all || f.stencilFunc != a.stencilFunc || f.stencilRef != a.stencilRef ||
            f.stencilMask != a.stencilMask) {
            glStencilFunc(f.stencilFunc, f.stencilRef, f.stencilMask);
        }
        if (all || f.stencilWriteMask != a.stencilWriteMask) {
            glStencilMask(f.stencilWriteMask);
        }
        if (all || f.stencilFail != a.stencilFail || f.stencilDepthFail != a.stencilDepthFail ||
            f.stencilPass != a.stencilPass) {
            glStencilOp(f.stencilFail, f.stencilDepthFail, f.stencilPass);
        }
        if (all || f.blend != a.blend) {
            setEnabled(GL_BLEND, f.blend);
        }
        if (all || f.srcFactor != a.srcFactor || f.dstFactor != a.dstFactor) {
            glBlendFunc(f.srcFactor, f.dstFactor);
        }
        if (all || f.cull != a.cull) {
            setEnabled(GL_CULL_FACE, f.cull);
        }
        if (all || f.cullFace != a.cullFace) {
            glCullFace(f.cullFace);
        }
        if (all || f.wireframe != a.wireframe) {
            SetWireframe(f.wireframe);
        }
        if (all || !std::equal(f.colorMask, f.colorMask + 3, a.colorMask)) {
            glColorMask(f.colorMask[0], f.colorMask[1], f.colorMask[2], GL_FALSE);
        }
        if (all || f.clipPlanes != a.clipPlanes) {
            for (int i = 0; i < kMaxClipPlanes; ++i) {
                SetClipDistance(i, (f.clipPlanes >> i & 1) != 0);
            }
        }
        if (all || !std::equal(f.viewport, f.viewport + 4, a.viewport)) {
            glViewport(f.viewport[0], f.viewport[1], f.viewport[2], f.viewport[3]);
        }
        if (all || f.depthNear != a.depthNear || f.depthFar != a.depthFar) {
            SetDepthRange(f.depthNear, f.depthFar);
        }
        if (all || f.depthClamp != a.depthClamp) {
            SetDepthClamp(f.depthClamp);
        }
        applied_ = f;
        appliedValid_ = true;
    }

    void uploadUniforms(Program& p) {
        const UniformValues& u = derived_.uniforms;
        const GLint* at = p.location;
        auto due = [&](UniformGroup g) {
            if (p.version[g] == u.version[g]) {
                return false;
            }
            p.version[g] = u.version[g];
            return true;
        };
        if (due(kGroupTransform)) {
            glUniformMatrix4fv(at[kWorldViewProj], 1, GL_FALSE, u.worldViewProj);
            glUniformMatrix4fv(at[kWorldView], 1, GL_FALSE, u.worldView);
            glUniformMatrix4fv(at[kWorld], 1, GL_FALSE, u.world);
            glUniformMatrix3fv(at[kNormalMatrix], 1, GL_FALSE, u.normalMatrix);
        }
        if (due(kGroupViewport)) {
            glUniform2fv(at[kPixelOffset], 1, u.pixelOffset);
            glUniform4fv(at[kViewport], 1, u.viewport);
        }
        if (due(kGroupLights) && at[kLights] >= 0) {
            glUniform4fv(at[kLights], derived_.key.lightCount() * kLightVectors, u.lights);
        }
        if (due(kGroupMaterial)) {
            glUniform3fv(at[kAmbient], 1, u.ambient);
            glUniform4fv(at[kMaterialDiffuse], 1, u.materialDiffuse);
            glUniform4fv(at[kMaterialAmbient], 1, u.materialAmbient);
            glUniform4fv(at[kMaterialSpecular], 1, u.materialSpecular);
            glUniform4fv(at[kMaterialEmissive], 1, u.materialEmissive);
            glUniform1f(at[kMaterialPower], u.materialPower);
        }
        if (due(kGroupClip)) {
            glUniform4fv(at[kClipPlanes], kMaxClipPlanes, u.clipPlanes);
        }
        if (due(kGroupPixel)) {
            glUniform4fv(at[kTextureFactor], 1, u.textureFactor);
            glUniform1i(at[kAlphaRef], u.alphaRef);
            glUniform3fv(at[kFogColor], 1, u.fogColor);
            glUniform2fv(at[kFog], 1, u.fog);
        }
    }

    void pointAttributes(const AttributeSource& s, const d3d8::VertexLayout& l) {
        glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
        auto at = [&](int offset) {
            return reinterpret_cast<const void*>(s.base + (size_t)offset);
        };
        auto floats = [&](int location, int offset, int components) {
            glEnableVertexAttribArray((GLuint)location);
            glVertexAttribPointer((GLuint)location, components, GL_FLOAT, GL_FALSE,
                                  (GLsizei)s.stride, at(offset));
        };
        auto color = [&](int location, int offset) {
            if (offset < 0) {
                glDisableVertexAttribArray((GLuint)location);
                return;
            }
            glEnableVertexAttribArray((GLuint)location);
            glVertexAttribPointer((GLuint)location, 4, GL_UNSIGNED_BYTE, GL_TRUE, (GLsizei)s.stride,
                                  at(offset));
        };
        floats(kAttribPosition, 0, l.rhw ? 4 : 3);
        if (l.normal >= 0) {
            floats(kAttribNormal, l.normal, 3);
        } else {
            glDisableVertexAttribArray(kAttribNormal);
        }
        color(kAttribDiffuse, l.diffuse);
        color(kAttribSpecular, l.specular);
        for (int set = 0; set < kMaxCoordSets; ++set) {
            if (set < l.texSets) {
                floats(kAttribTexCoord0 + set, l.tex + 8 * set, 2);
            } else {
                glDisableVertexAttribArray((GLuint)(kAttribTexCoord0 + set));
            }
        }
    }

    std::unique_ptr<Context> context_;
    void* window_; // what the windowing layer resolved the window to
    bool fullscreen_ = false;
    ProgramCache programs_;
    TextureUploader textures_;
    VertexStream stream_;
    BufferCache buffers_;
    Derived derived_;
    uint64_t versions_ = 0;
    FixedState applied_;
    bool appliedValid_ = false;
    GLuint boundProgram_ = 0;
    AttributeSource attributes_;
    GLuint vertexArray_ = 0, framebuffer_ = 0, renderbuffers_[2] = {};
    UINT width_ = 0, height_ = 0;
    uint64_t frame_ = 0;
    std::unordered_set<GlTexture*> storages_;
    bool warnedLights_ = false, warnedError_ = false;
};

} // namespace

std::unique_ptr<d3d8::Backend> CreateGlBackend(void* sdlWindow, std::string& reason) {
    std::unique_ptr<Context> context =
        sdlWindow ? CreateWindowContext(sdlWindow, reason) : CreateOffscreenContext(reason);
    if (!context) {
        return nullptr;
    }
    return std::make_unique<GlBackend>(std::move(context), sdlWindow);
}

} // namespace kelvarn::gl
