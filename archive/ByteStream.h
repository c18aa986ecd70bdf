// Byte sources and the byte sink the two decoders run over.
//
// Purpose: the decoders take their input one byte at a time from a source and give their output
// one byte at a time to a sink. Both are template parameters of the decoders, so every call is
// inlined and the only per-byte test left is the end-of-input check a source has to make.
//
// Use:
//   MemorySource src(bytes, n);     next() yields bytes 0..255, then kEndOfInput (-1) for ever
//   BoundedSink sink(out, cap);     put(c) stores at the output position while it is below cap;
//                                   position() counts every byte the decoder produced, so
//                                   position() > cap tells that output was dropped
// A source type needs `int next()`; a sink type needs `put`, `full`, `room`, `claim`, `skip` and
// `position`.
//
// Limits: none beyond the 64-bit output count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvarn::archive {

inline constexpr int kEndOfInput = -1;

class MemorySource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    int next() { return p_ != end_ ? *p_++ : kEndOfInput; }
    const std::uint8_t* position() const { return p_; }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// Stores nothing at or past its capacity, but keeps counting.
class BoundedSink {
public:
    BoundedSink(std::uint8_t* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
    void put(std::uint8_t c) {
        if (position_ < capacity_) {
            out_[position_] = c;
        }
        ++position_;
    }
    bool full() const { return position_ >= capacity_; }
    std::size_t room() const { return full() ? 0 : capacity_ - std::size_t(position_); }
    // The next n bytes of the buffer, to be written directly; n must not exceed room().
    std::uint8_t* claim(std::size_t n) {
        std::uint8_t* p = out_ + position_;
        position_ += n;
        return p;
    }
    // Counts n bytes a decoder knows it would produce without producing them.
    void skip(std::uint64_t n) { position_ += n; }
    std::uint64_t position() const { return position_; }
    std::size_t capacity() const { return capacity_; }

private:
    std::uint8_t* out_;
    std::size_t capacity_;
    std::uint64_t position_ = 0;
};

} // namespace kelvarn::archive
