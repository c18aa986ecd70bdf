#include "archive/MatchFinder.h"

#include "archive/Lzss.h"

#include <algorithm>
#include <cstring>

namespace kelvarn::archive {

namespace {

// One tree node per window position, kept in a ring one longer than the window so that the
// string exactly 4,096 bytes back is still in it. Links hold position + 1; 0 is no node.
constexpr std::uint32_t kRing = kWindowSize + 1;

} // namespace

std::vector<Match> FindLongestMatches(std::span<const std::uint8_t> input, unsigned prefixSpaces,
                                      unsigned maxLength) {
    std::vector<std::uint8_t> text(prefixSpaces + input.size());
    std::memset(text.data(), ' ', prefixSpaces);
    std::copy(input.begin(), input.end(), text.begin() + prefixSpaces);
    const std::size_t total = text.size();
    const std::uint8_t* v = text.data();

    std::vector<Match> matches(input.size(), Match{0, 0});
    // Every string starting with the same two bytes shares one tree.
    std::vector<std::uint32_t> root(1 << 16, 0);
    std::vector<std::uint32_t> son(2 * kRing, 0); // [2k] smaller strings, [2k + 1] greater

    // The strings of the prefix that are spaces for all maxLength bytes are equal as far as they
    // are compared, so each replaces the one before it in the tree: only the last of them and the
    // ones that run into the input can ever be found, and the search starts there.
    std::size_t t = prefixSpaces > maxLength ? prefixSpaces - maxLength : 0;
    std::uint32_t ring = std::uint32_t(t % kRing);
    for (; t + 1 < total; ++t, ring = ring + 1 == kRing ? 0 : ring + 1) {
        const unsigned lenLimit = unsigned(std::min<std::size_t>(maxLength, total - t));
        const std::uint8_t* cur = v + t;
        const unsigned key = cur[0] | unsigned(cur[1]) << 8;
        std::uint32_t node = root[key];
        root[key] = std::uint32_t(t + 1);

        // Insert t as the new root, splitting the old tree into the strings below and above it.
        std::uint32_t* slotLess = &son[2 * ring];
        std::uint32_t* slotGreater = &son[2 * ring + 1];
        unsigned lenLess = 0, lenGreater = 0; // bytes known to match along each side
        unsigned bestLength = 0, bestDistance = 0;
        for (;;) {
            const std::size_t distance = node == 0 ? 0 : t - (node - 1);
            if (node == 0 || distance > kWindowSize) {
                *slotLess = *slotGreater = 0;
                break;
            }
            const std::uint32_t at = ring >= distance ? ring - std::uint32_t(distance)
                                                      : ring + kRing - std::uint32_t(distance);
            std::uint32_t* pair = &son[2 * at];
            const std::uint8_t* other = cur - distance;
            unsigned len = std::min(lenLess, lenGreater);
            if (other[len] == cur[len]) {
                while (++len < lenLimit && other[len] == cur[len]) {
                }
                if (len > bestLength) {
                    bestLength = len;
                    bestDistance = unsigned(distance);
                }
                if (len == lenLimit) {
                    // Equal as far as it is compared: t takes the older node's place.
                    *slotLess = pair[0];
                    *slotGreater = pair[1];
                    break;
                }
            }
            if (other[len] < cur[len]) {
                *slotLess = node;
                slotLess = &pair[1];
                node = pair[1];
                lenLess = len;
            } else {
                *slotGreater = node;
                slotGreater = &pair[0];
                node = pair[0];
                lenGreater = len;
            }
        }
        if (t >= prefixSpaces && bestLength >= kMinMatch) {
            matches[t - prefixSpaces] =
                Match{std::uint16_t(bestLength), std::uint16_t(bestDistance)};
        }
    }
    return matches;
}

} // namespace kelvarn::archive
