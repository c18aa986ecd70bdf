// Method 1: LZSS over a 4,096-byte window, matches of 3 to 18 bytes.
//
// Purpose: the decoder of archive entries stored with method 1, as a template over any byte
// source and sink (ByteStream.h), and the constants the encoder (ArchiveEncode.h) shares with it.
//
// Stream: a flag byte whose bits 0..7 (bit 0 first) describe the next eight tokens, 1 a literal
// byte, 0 a match of two bytes b0 b1: window index b0 | (b1 & 0xF0) << 4, length (b1 & 0x0F) + 3.
// The window starts with 4,078 spaces and the first byte is written at index 4,078. There is no
// length field: decoding ends when the source yields end-of-input, and a token cut short by it
// is dropped whole.
//
// Use: LzssDecode(source, sink, window). The window is the caller's (the reader shares one with
// method 2); indices 4,078..4,095 keep what an earlier run left there, and a stream that copies
// from them before writing them has no defined result. No allocation, one pass.
#pragma once

#include "archive/ByteStream.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace kelvarn::archive {

inline constexpr unsigned kWindowSize = 4096;
inline constexpr unsigned kWindowMask = kWindowSize - 1;
using Window = std::array<std::uint8_t, kWindowSize>;

inline constexpr unsigned kLzssMinMatch = 3;
inline constexpr unsigned kLzssMaxMatch = 18;
inline constexpr unsigned kLzssStart = kWindowSize - kLzssMaxMatch; // 4,078

// Copies len (3..18) bytes from src to both a and b, every load before any store, so a may
// overlap src. Two overlapping fixed-size moves instead of a call to memcpy.
[[gnu::always_inline]] inline void CopyMatch(std::uint8_t* a, std::uint8_t* b,
                                             const std::uint8_t* src, unsigned len) {
    if (len >= 16) {
        std::uint8_t x[16], y[16];
        std::memcpy(x, src, 16);
        std::memcpy(y, src + len - 16, 16);
        std::memcpy(a, x, 16);
        std::memcpy(a + len - 16, y, 16);
        std::memcpy(b, x, 16);
        std::memcpy(b + len - 16, y, 16);
    } else if (len >= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, src, 8);
        std::memcpy(&y, src + len - 8, 8);
        std::memcpy(a, &x, 8);
        std::memcpy(a + len - 8, &y, 8);
        std::memcpy(b, &x, 8);
        std::memcpy(b + len - 8, &y, 8);
    } else if (len >= 4) {
        std::uint32_t x, y;
        std::memcpy(&x, src, 4);
        std::memcpy(&y, src + len - 4, 4);
        std::memcpy(a, &x, 4);
        std::memcpy(a + len - 4, &y, 4);
        std::memcpy(b, &x, 4);
        std::memcpy(b + len - 4, &y, 4);
    } else {
        std::uint16_t x;
        std::memcpy(&x, src, 2);
        const std::uint8_t y = src[2];
        std::memcpy(a, &x, 2);
        a[2] = y;
        std::memcpy(b, &x, 2);
        b[2] = y;
    }
}

template <class Source, class Sink>
[[gnu::always_inline]] inline void LzssRun(Source& in, Sink& out, Window& window) {
    std::memset(window.data(), ' ', kLzssStart);
    unsigned r = kLzssStart;
    unsigned flags = 0;
    for (;;) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            int c = in.next();
            if (c < 0) {
                return;
            }
            flags = unsigned(c) | 0xFF00;
        }
        if (flags & 1) {
            int c = in.next();
            if (c < 0) {
                return;
            }
            out.put(std::uint8_t(c));
            window[r] = std::uint8_t(c);
            r = (r + 1) & kWindowMask;
        } else {
            int b0 = in.next();
            if (b0 < 0) {
                return;
            }
            int b1 = in.next();
            if (b1 < 0) {
                return;
            }
            unsigned position = unsigned(b0) | (unsigned(b1) & 0xF0) << 4;
            unsigned length = (unsigned(b1) & 0x0F) + kLzssMinMatch;
            // A source at least `length` behind r (or at r, or ahead of it) is never one of the
            // bytes this match writes, so away from the ring's end it is one block copy.
            const unsigned behind = (r - position) & kWindowMask;
            if ((behind >= length || behind == 0) && position + length <= kWindowSize &&
                r + length <= kWindowSize && out.room() >= length) [[likely]] {
                CopyMatch(window.data() + r, out.claim(length), window.data() + position, length);
                r = (r + length) & kWindowMask;
                continue;
            }
            // Byte by byte: a source that overlaps the bytes being written repeats them.
            for (unsigned k = 0; k < length; ++k) {
                std::uint8_t c = window[(position + k) & kWindowMask];
                out.put(c);
                window[r] = c;
                r = (r + 1) & kWindowMask;
            }
        }
    }
}

template <class Source, class Sink>
inline void LzssDecode(Source& source, Sink& sink, Window& window) {
    Source in = source; // working copies: see ByteStream.h
    Sink out = sink;
    LzssRun(in, out, window);
    source = in;
    sink = out;
}

} // namespace kelvarn::archive
