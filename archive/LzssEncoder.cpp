#include "archive/ArchiveEncode.h"
#include "archive/Lzss.h"
#include "archive/MatchFinder.h"

#include <stdexcept>

namespace kelvarn::archive {

namespace {

constexpr std::uint32_t kLiteralBits = 9;
constexpr std::uint32_t kMatchBits = 17;

} // namespace

std::vector<std::uint8_t> EncodeLzss(std::span<const std::uint8_t> input) {
    const std::size_t n = input.size();
    if (n >= (std::uint64_t(1) << 32) / kLiteralBits) {
        throw std::length_error("EncodeLzss: input too large");
    }
    const std::vector<Match> matches = FindLongestMatches(input, kLzssStart, kLzssMaxMatch);

    // cost[i]: fewest bits for input[i..n); every length up to the longest match is a match too.
    std::vector<std::uint32_t> cost(n + 1, 0);
    std::vector<std::uint8_t> take(n, 0); // 0 literal, else the match length to use
    for (std::size_t i = n; i-- > 0;) {
        std::uint32_t best = cost[i + 1] + kLiteralBits;
        unsigned choice = 0;
        for (unsigned len = kLzssMinMatch; len <= matches[i].length; ++len) {
            std::uint32_t c = cost[i + len] + kMatchBits;
            if (c < best) {
                best = c;
                choice = len;
            }
        }
        cost[i] = best;
        take[i] = std::uint8_t(choice);
    }

    std::vector<std::uint8_t> out;
    out.reserve(n / 2 + 16);
    std::size_t flagAt = 0;
    unsigned flagBit = 8; // the current flag byte is full: start a new one
    for (std::size_t i = 0; i < n;) {
        if (flagBit == 8) {
            flagAt = out.size();
            out.push_back(0);
            flagBit = 0;
        }
        if (take[i] == 0) {
            out[flagAt] |= std::uint8_t(1u << flagBit);
            out.push_back(input[i]);
            i += 1;
        } else {
            // The window index of the source: the decoder writes input[i] at (4078 + i) & 0xFFF.
            unsigned position = unsigned(kLzssStart + i - matches[i].distance) & kWindowMask;
            out.push_back(std::uint8_t(position));
            out.push_back(std::uint8_t((position >> 4 & 0xF0) | (take[i] - kLzssMinMatch)));
            i += take[i];
        }
        ++flagBit;
    }
    return out;
}

} // namespace kelvarn::archive
