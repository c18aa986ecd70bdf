// Textures of the OpenGL device. The texels of every level are kept in memory, where the front
// writes them through locks (its box filter makes the smaller levels, so the driver never
// filters); the GL copy is brought up to date at the first draw that samples the texture after
// a write, all levels at once.
//
// A texture written again after a draw sampled it (the clouds, every tick) does not wait for
// that draw: the new texels go into another of up to kRing GL textures, which no pending draw
// reads, through a pixel buffer the driver copies from when it is ready (on the desktop;
// WebGL 2 copies from memory).
#pragma once

#include "platform/d3d8/backend.h"
#include "platform/d3d8/gl/gl_api.h"
#include "platform/d3d8/gl/gl_shader_key.h"

#include <cstdint>
#include <vector>

namespace kelvarn::gl {

class GlTexture final : public d3d8::TextureStorage {
public:
    static constexpr int kRing = 3;

    explicit GlTexture(const d3d8::TextureShape& shape);
    d3d8::LockedLevel lock(UINT level, bool readOnly) override;
    void unlock(UINT level, bool written) override;

    const d3d8::TextureShape& shape() const { return shape_; }
    const uint32_t* texels() const { return texels_.data(); }
    size_t levelOffset(UINT level) const { return offset_[level]; } // in texels
    size_t texelCount() const { return texels_.size(); }

private:
    friend class TextureUploader;
    d3d8::TextureShape shape_;
    std::vector<uint32_t> texels_;
    size_t offset_[d3d8::kMaxLevels] = {};
    bool written_ = true; // since the last upload; a new texture's texels are zero
    // The GL copies: names_[current_] holds the latest texels.
    GLuint names_[kRing] = {};
    GLint baseLevel_[kRing] = {};
    int current_ = 0;
    bool sampledSinceUpload_ = false;
};

struct UploadCounters {
    uint64_t uploads = 0;  // textures brought up to date
    uint64_t streamed = 0; // of those, into another GL texture because a draw still read one
    uint64_t bytes = 0;
};

// Uploads and binds textures and their samplers, with the GL state it last set for each unit.
class TextureUploader {
public:
    TextureUploader() = default;
    ~TextureUploader();
    TextureUploader(const TextureUploader&) = delete;
    TextureUploader& operator=(const TextureUploader&) = delete;

    // Brings the texture's GL copy up to date, binds it to the unit with its largest sampled
    // level, and binds a sampler with the filters (wrap addressing).
    void bind(GlTexture& texture, int unit, UINT firstLevel, GLenum minFilter, GLenum magFilter);
    // Deletes the texture's GL copies; its texels stay.
    void release(GlTexture& texture);
    // Forgets what is bound (after a draw of someone else's, or a context change).
    void forgetBindings();
    const UploadCounters& counters() const { return counters_; }

private:
    void upload(GlTexture& texture);
    void allocate(GlTexture& texture, int slot);
    void activate(int unit);
    GLuint sampler(GLenum minFilter, GLenum magFilter);

    GLuint pixelBuffer_ = 0;
    GLuint bound_[kMaxStages] = {};
    GLuint boundSampler_[kMaxStages] = {};
    int activeUnit_ = -1;
    struct SamplerEntry {
        GLenum min, mag;
        GLuint name;
    };
    std::vector<SamplerEntry> samplers_;
    UploadCounters counters_;
};

} // namespace kelvarn::gl
