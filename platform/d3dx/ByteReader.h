// Bounds-checked little- and big-endian reads from a byte buffer, for the picture decoders.
// A read past the end returns 0 and sets failed(); the caller checks once after a header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvarn::d3dx {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size, size_t pos = 0)
        : data_(data), size_(size), pos_(pos) {}

    uint8_t u8() { return has(1) ? data_[pos_++] : fail(); }
    uint16_t u16le() {
        if (!has(2)) {
            return fail();
        }
        const uint16_t v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t u32le() {
        if (!has(4)) {
            return fail();
        }
        const uint32_t v = uint32_t(data_[pos_]) | (uint32_t(data_[pos_ + 1]) << 8) |
                           (uint32_t(data_[pos_ + 2]) << 16) | (uint32_t(data_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    int32_t i32le() { return int32_t(u32le()); }
    void skip(size_t n) {
        if (has(n)) {
            pos_ += n;
        } else {
            fail();
        }
    }
    bool has(size_t n) const { return !failed_ && n <= size_ - pos_; }
    size_t pos() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool failed() const { return failed_; }

private:
    uint8_t fail() {
        failed_ = true;
        pos_ = size_;
        return 0;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_;
    bool failed_ = false;
};

} // namespace kelvarn::d3dx
