// Longest-match search for the two encoders: a binary tree of the strings in the window.
//
// Purpose: for every position of an input, the longest earlier string that matches it within
// the 4,096-byte window, as the decoders see the window: `prefixSpaces` spaces (the window's
// initial fill) followed by the input itself. A match may overlap the bytes it produces.
//
// Use: FindLongestMatches(input, kLzssStart, kLzssMaxMatch)[i] is the match at input[i]:
// length 0 (none) or kMinMatch..maxLength, never past the end of the input, and the distance
// back from the position being written, 1..4,096 (of several longest, the one the tree search
// meets first).
//
// Limits: one match record (4 bytes) per input byte; inputs below 4 GiB. The search is exact:
// every string of the window is in the tree, compared up to maxLength bytes, and the tree is cut
// only where its nodes leave the window.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelvarn::archive {

inline constexpr unsigned kMinMatch = 3;

struct Match {
    std::uint16_t length;   // 0, or kMinMatch..maxLength
    std::uint16_t distance; // 1..4,096 back from the position being written
};

std::vector<Match> FindLongestMatches(std::span<const std::uint8_t> input, unsigned prefixSpaces,
                                      unsigned maxLength);

} // namespace kelvarn::archive
