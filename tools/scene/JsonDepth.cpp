#include "tools/scene/JsonDepth.h"

#include "tools/scene/Error.h"

#include <algorithm>
#include <cstring>

namespace kelvarn::scenec {

namespace {

constexpr std::size_t kGlbHeader = 12;     // magic, version, length
constexpr std::size_t kGlbChunkHeader = 8; // length, type

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The offset of the first byte at which [p, p + n) nests deeper than kMaxJsonDepth, or n.
// Brackets inside strings do not count; a backslash escapes the next byte.
std::size_t TooDeepAt(const uint8_t* p, std::size_t n) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                return i;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return n;
}

} // namespace

void CheckJsonNesting(const std::vector<uint8_t>& bytes, const std::string& what) {
    const uint8_t* json = bytes.data();
    std::size_t size = bytes.size();
    std::size_t base = 0;
    if (size >= 4 && std::memcmp(json, "glTF", 4) == 0) {
        if (size < kGlbHeader + kGlbChunkHeader) {
            return;
        }
        base = kGlbHeader + kGlbChunkHeader;
        size = std::min<std::size_t>(Le32(json + kGlbHeader), size - base);
        json += base;
    }
    const std::size_t at = TooDeepAt(json, size);
    if (at != size)
        throw SceneError(what + ": the JSON nests deeper than " + std::to_string(kMaxJsonDepth) +
                         " levels (at byte " + std::to_string(base + at) + ")");
}

} // namespace kelvarn::scenec
