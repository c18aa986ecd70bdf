#include "platform/d3d8/gl/gl_texture.h"

#include <cstring>

namespace kelvarn::gl {

GlTexture::GlTexture(const d3d8::TextureShape& shape) : shape_(shape) {
    size_t total = 0;
    for (UINT level = 0; level < shape.levels; ++level) {
        offset_[level] = total;
        total += (size_t)d3d8::LevelSide(shape.width, level) * d3d8::LevelSide(shape.height, level);
    }
    texels_.assign(total, 0);
}

d3d8::LockedLevel GlTexture::lock(UINT level, bool) {
    return d3d8::LockedLevel{texels_.data() + offset_[level],
                             d3d8::LevelSide(shape_.width, level) * 4};
}

void GlTexture::unlock(UINT, bool written) {
    written_ = written_ || written;
}

TextureUploader::~TextureUploader() {
    if (pixelBuffer_) {
        glDeleteBuffers(1, &pixelBuffer_);
    }
    for (const SamplerEntry& s : samplers_) {
        glDeleteSamplers(1, &s.name);
    }
}

void TextureUploader::activate(int unit) {
    if (activeUnit_ != unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        activeUnit_ = unit;
    }
}

void TextureUploader::forgetBindings() {
    for (int i = 0; i < kMaxStages; ++i) {
        bound_[i] = 0;
        boundSampler_[i] = 0;
    }
    activeUnit_ = -1;
}

void TextureUploader::allocate(GlTexture& t, int slot) {
    const d3d8::TextureShape& s = t.shape_;
    glGenTextures(1, &t.names_[slot]);
    glBindTexture(GL_TEXTURE_2D, t.names_[slot]);
    bound_[activeUnit_] = t.names_[slot];
    // Every level the device has, and no more: the texture is complete for mip filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)s.levels - 1);
    t.baseLevel_[slot] = 0;
    for (UINT level = 0; level < s.levels; ++level) {
        glTexImage2D(
            GL_TEXTURE_2D, (GLint)level, GL_RGBA8, (GLsizei)d3d8::LevelSide(s.width, level),
            (GLsizei)d3d8::LevelSide(s.height, level), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
}

void TextureUploader::upload(GlTexture& t) {
    const d3d8::TextureShape& s = t.shape_;
    bool streamed = false;
    if (t.names_[t.current_] && t.sampledSinceUpload_) {
        // A draw may still read the current copy: write another.
        t.current_ = (t.current_ + 1) % GlTexture::kRing;
        streamed = true;
    }
    int slot = t.current_;
    if (!t.names_[slot]) {
        allocate(t, slot);
    } else {
        glBindTexture(GL_TEXTURE_2D, t.names_[slot]);
        bound_[activeUnit_] = t.names_[slot];
    }
    const PixelLayout layout = DevicePixels();
    size_t bytes = t.texelCount() * 4;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(t.texels());
    bool throughBuffer = streamed && kDialect == Dialect::Glsl330;
    if (throughBuffer) {
        if (!pixelBuffer_) {
            glGenBuffers(1, &pixelBuffer_);
        }
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer_);
        // A fresh store each time: the copy the driver has yet to make from the last one keeps
        // the old store, so nothing waits.
        glBufferData(GL_PIXEL_UNPACK_BUFFER, (GLsizeiptr)bytes, nullptr, GL_STREAM_DRAW);
        void* mapped = MapForWriting(GL_PIXEL_UNPACK_BUFFER, 0, bytes, true);
        if (mapped) {
            std::memcpy(mapped, source, bytes);
            glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
            source = nullptr; // offsets into the buffer from here on
        } else {
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            throughBuffer = false;
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (UINT level = 0; level < s.levels; ++level) {
        size_t at = t.levelOffset(level) * 4;
        glTexSubImage2D(GL_TEXTURE_2D, (GLint)level, 0, 0, (GLsizei)d3d8::LevelSide(s.width, level),
                        (GLsizei)d3d8::LevelSide(s.height, level), layout.format, layout.type,
                        source ? source + at : reinterpret_cast<const void*>(at));
    }
    if (throughBuffer) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    t.written_ = false;
    t.sampledSinceUpload_ = false;
    ++counters_.uploads;
    counters_.streamed += streamed;
    counters_.bytes += bytes;
}

GLuint TextureUploader::sampler(GLenum minFilter, GLenum magFilter) {
    for (const SamplerEntry& s : samplers_) {
        if (s.min == minFilter && s.mag == magFilter) {
            return s.name;
        }
    }
    GLuint name = 0;
    glGenSamplers(1, &name);
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, (GLint)minFilter);
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, (GLint)magFilter);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GL_REPEAT);
    samplers_.push_back(SamplerEntry{minFilter, magFilter, name});
    return name;
}

void TextureUploader::bind(GlTexture& t, int unit, UINT firstLevel, GLenum minFilter,
                           GLenum magFilter) {
    activate(unit);
    if (t.written_ || !t.names_[t.current_]) {
        upload(t);
    }
    GLuint name = t.names_[t.current_];
    if (bound_[unit] != name) {
        glBindTexture(GL_TEXTURE_2D, name);
        bound_[unit] = name;
    }
    if (t.baseLevel_[t.current_] != (GLint)firstLevel) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, (GLint)firstLevel);
        t.baseLevel_[t.current_] = (GLint)firstLevel;
    }
    GLuint s = sampler(minFilter, magFilter);
    if (boundSampler_[unit] != s) {
        glBindSampler((GLuint)unit, s);
        boundSampler_[unit] = s;
    }
    t.sampledSinceUpload_ = true;
}

void TextureUploader::release(GlTexture& t) {
    for (int slot = 0; slot < GlTexture::kRing; ++slot) {
        if (t.names_[slot]) {
            for (GLuint& b : bound_) {
                if (b == t.names_[slot]) {
                    b = 0;
                }
            }
            glDeleteTextures(1, &t.names_[slot]);
            t.names_[slot] = 0;
        }
    }
    t.written_ = true;
}

} // namespace kelvarn::gl
