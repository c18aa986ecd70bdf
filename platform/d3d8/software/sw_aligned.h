// Storage for the render targets, aligned to cache lines: a tile's rows then start and end on
// line boundaries, so two workers rendering neighbouring tiles never write the same line and a
// whole span never straddles two lines.
#pragma once

#include <cstddef>
#include <new>

namespace kelvarn::sw {

constexpr std::size_t kCacheLine = 64;

template <class T> struct CacheAligned {
    using value_type = T;
    CacheAligned() = default;
    template <class U> CacheAligned(const CacheAligned<U>&) {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(kCacheLine)));
    }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t(kCacheLine)); }
    template <class U> bool operator==(const CacheAligned<U>&) const { return true; }
};

} // namespace kelvarn::sw
