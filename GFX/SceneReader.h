// SceneReader: the cursor over a scene file in memory during one load.
//
// Read(size, destination) copies size bytes and moves on. The reader never reads past the end
// of the buffer: a read that does not fit, or a count whose records cannot fit in what is left
// (fits), stops the reader with one trace that names the field and the offset. A stopped
// reader copies nothing more; every later Read zero-fills its destination and returns 0, so the
// section readers finish with what they have and the scene stays consistent.
//
// Over an ArchiveStream the file is read while it is being decoded: a read waits for its bytes,
// and a stop waits for the decoding to end, so that its reports come before the reader's.
#pragma once

#include "archive/ArchiveStream.h"
#include "platform/win32/wintypes.h"

#include <cstddef>
#include <cstdint>

class SceneReader {
public:
    void begin(const BYTE* data, size_t size) {
        data_ = data;
        size_ = size;
        ready_ = size;
        offset_ = 0;
        stopped_ = false;
        stream_ = nullptr;
    }
    void begin(kelvarn::archive::ArchiveStream& stream) {
        begin(stream.data(), stream.size());
        stream_ = &stream;
        ready_ = stream.ready();
    }
    void end() { begin(nullptr, 0); }
    // The stream's decoding is over, and its reports given.
    void finishInput() {
        if (stream_) {
            stream_->finish();
        }
    }

    uint32_t Read(uint32_t size, void* destination) {
        if (size <= ready_ - offset_ && !stopped_) [[likely]] {
            copy(size, destination);
            return size;
        }
        return slowRead(size, destination);
    }

    // True when count records of at least recordSize bytes each can still follow.
    bool fits(uint64_t count, uint64_t recordSize, const char* field);

    // Stops the reader with a trace "scene file, offset N: <what>".
    void stop(const char* what);

    bool stopped() const { return stopped_; }
    size_t offset() const { return offset_; }
    size_t remaining() const { return size_ - offset_; }

private:
    void copy(uint32_t size, void* destination);
    uint32_t slowRead(uint32_t size, void* destination);

    const BYTE* data_ = nullptr;
    size_t size_ = 0;
    size_t ready_ = 0; // bytes known to be decoded, up to size_
    size_t offset_ = 0;
    bool stopped_ = false;
    kelvarn::archive::ArchiveStream* stream_ = nullptr;
};
