// The two decoders over bytes in memory, for the tools, tests, fuzzers and benchmarks.
//
// Purpose: decode a method-1 or method-2 stream that is already in memory, with exactly the
// decoding the reader does, without an archive file around it.
//
// Use:
//   std::vector<std::uint8_t> out(unpackedSize);
//   std::uint64_t n = DecodeLzssBuffer(stored, out);   // or DecodeLzariBuffer
//   n == out.size(): the stream filled the buffer exactly; n > out.size(): output was dropped
//   (for method 2 at least n, see Lzari.h); n < out.size(): the rest of out is untouched.
//   DecodeLzariBuffer(stored, out, &missingBits): missingBits != 0 when the stream was cut
//   short (see LzariDecode).
//
// Limits: each call starts from a zeroed window of its own, so a result never depends on an
// earlier call (the reader's window, by contrast, is shared across loads).
#pragma once

#include <cstdint>
#include <span>

namespace kelvarn::archive {

std::uint64_t DecodeLzssBuffer(std::span<const std::uint8_t> stored, std::span<std::uint8_t> out);
std::uint64_t DecodeLzariBuffer(std::span<const std::uint8_t> stored, std::span<std::uint8_t> out,
                                std::uint64_t* missingBits = nullptr);

} // namespace kelvarn::archive
