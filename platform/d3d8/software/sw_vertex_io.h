// Reading vertex fields and moving floats in small vectors, for the vertex work and setup. Each
// lane of a vector operation is rounded as the same scalar operation would be.
#pragma once

#include "platform/d3d8/software/sw_frontend.h"

#include <cstring>

namespace kelvarn::sw {

inline Vec3 readVec3(const uint8_t* p) {
    Vec3 v;
    std::memcpy(&v, p, 12);
    return v;
}

// Four floats at a time: each lane is rounded as the same scalar operation would be.
using Floats4 = float __attribute__((vector_size(16)));

inline Floats4 load4(const float* p) {
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Floats4 v) {
    std::memcpy(p, &v, sizeof v);
}

// Two doubles made from the floats at byte offset `at` of a vertex.
using Doubles2 = double __attribute__((vector_size(16)));

inline Doubles2 loadPair(const ScreenVertex* v, size_t at) {
    float f[2];
    std::memcpy(f, reinterpret_cast<const char*>(v) + at, sizeof f);
    return Doubles2{f[0], f[1]};
}

inline DWORD readDword(const uint8_t* p) {
    DWORD d;
    std::memcpy(&d, p, 4);
    return d;
}

} // namespace kelvarn::sw
