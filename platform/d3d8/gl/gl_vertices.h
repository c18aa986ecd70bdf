// Vertex data for the OpenGL device's draws.
//
// A vertex buffer of the front is copied into a GL buffer once for each version of its bytes
// (the front counts its unlocks), and drawn from there by any number of draws; a buffer not drawn
// from for a while gives its GL buffer back.
//
// Vertices from memory (DrawPrimitiveUP) go into a stream: one large GL buffer written front to
// back, each draw's vertices after the last's, with no wait for the draws before (the desktop
// build maps the range unsynchronised: nothing pending reads it). When the end is reached the
// buffer's store is replaced by a fresh one, which the driver hands over without waiting for the
// draws that read the old.
#pragma once

#include "platform/d3d8/gl/gl_api.h"
#include "platform/d3d8/gl/gl_shader_key.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace kelvarn::gl {

class VertexStream {
public:
    VertexStream() = default;
    ~VertexStream();
    VertexStream(const VertexStream&) = delete;
    VertexStream& operator=(const VertexStream&) = delete;

    // Copies size bytes into the stream and returns the GL buffer and the offset they start at
    // (a multiple of 16); the buffer stays bound to GL_ARRAY_BUFFER.
    GLuint write(const void* data, size_t size, size_t& offset);
    uint64_t renewals() const { return renewals_; } // fresh stores taken so far

private:
    static constexpr size_t kInitialSize = 4u << 20;
    GLuint buffer_ = 0;
    size_t size_ = 0, used_ = 0;
    uint64_t renewals_ = 0;
};

class BufferCache {
public:
    ~BufferCache();
    BufferCache() = default;
    BufferCache(const BufferCache&) = delete;
    BufferCache& operator=(const BufferCache&) = delete;

    // The GL buffer with this version of the front buffer's bytes, uploaded now if it is new
    // (GL_ARRAY_BUFFER is left as it was otherwise: the attribute pointers name their buffer,
    // and a draw from the same buffer as the last needs no binding). frame is the present
    // count, for sweep().
    GLuint get(const void* buffer, uint64_t version, const uint8_t* bytes, size_t length,
               uint64_t frame);
    // Gives back the GL buffers of front buffers no draw has read for kIdleFrames frames.
    void sweep(uint64_t frame);
    uint64_t uploads() const { return uploads_; }

private:
    static constexpr uint64_t kIdleFrames = 240;
    struct Entry {
        GLuint name = 0;
        uint64_t version = 0;
        size_t length = 0;
        uint64_t lastFrame = 0;
    };
    std::unordered_map<const void*, Entry> entries_; // nodes stay put: lastEntry_ may point in
    const void* lastBuffer_ = nullptr;
    Entry* lastEntry_ = nullptr;
    uint64_t uploads_ = 0;
};

} // namespace kelvarn::gl
