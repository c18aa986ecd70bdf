#include "platform/d3d8/gl/gl_vertices.h"

#include <cstring>

namespace kelvarn::gl {

VertexStream::~VertexStream() {
    if (buffer_) {
        glDeleteBuffers(1, &buffer_);
    }
}

GLuint VertexStream::write(const void* data, size_t size, size_t& offset) {
    if (!buffer_) {
        glGenBuffers(1, &buffer_);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    size_t start = (used_ + 15) & ~(size_t)15;
    if (size_ == 0 || start + size > size_) {
        // A fresh store, larger if one draw needs it: the draws that read the old one keep it.
        while (size_ < size || size_ < kInitialSize) {
            size_ = size_ ? size_ * 2 : kInitialSize;
        }
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)size_, nullptr, GL_STREAM_DRAW);
        ++renewals_;
        start = 0;
    }
    bool mapped = false;
    if (void* p = MapForWriting(GL_ARRAY_BUFFER, start, size, false)) {
        std::memcpy(p, data, size);
        mapped = glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    }
    if (!mapped) {
        glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)start, (GLsizeiptr)size, data);
    }
    used_ = start + size;
    offset = start;
    return buffer_;
}

BufferCache::~BufferCache() {
    for (auto& [buffer, e] : entries_) {
        glDeleteBuffers(1, &e.name);
    }
}

GLuint BufferCache::get(const void* buffer, uint64_t version, const uint8_t* bytes, size_t length,
                        uint64_t frame) {
    // Draws from one buffer tend to follow each other (a particle's squares, a mesh's parts).
    if (buffer != lastBuffer_) {
        lastEntry_ = &entries_[buffer];
        lastBuffer_ = buffer;
    }
    Entry& e = *lastEntry_;
    if (!e.name) {
        glGenBuffers(1, &e.name);
        e.version = version + 1; // never the version asked for: uploaded below
    }
    if (e.version != version || e.length != length) {
        // A new store rather than a write into the old: draws still reading the old bytes do not
        // hold this one up.
        glBindBuffer(GL_ARRAY_BUFFER, e.name);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)length, bytes, GL_STATIC_DRAW);
        e.version = version;
        e.length = length;
        ++uploads_;
    }
    e.lastFrame = frame;
    return e.name;
}

void BufferCache::sweep(uint64_t frame) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame - it->second.lastFrame > kIdleFrames) {
            glDeleteBuffers(1, &it->second.name);
            if (it->first == lastBuffer_) {
                lastBuffer_ = nullptr;
            }
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace kelvarn::gl
