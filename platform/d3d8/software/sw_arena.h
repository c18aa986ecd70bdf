// Bump allocator for the records of one batch of work (snapshots, triangles, clears). Reset after
// each flush; its blocks are kept, so a frame like the last one allocates nothing.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

namespace kelvarn::sw {

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() {
        for (Block& b : blocks_) {
            std::free(b.base);
        }
    }

    void* allocate(size_t size, size_t align = 16) {
        for (;;) {
            if (current_ < blocks_.size()) {
                Block& b = blocks_[current_];
                size_t at = (b.used + align - 1) & ~(align - 1);
                if (at + size <= b.size) {
                    b.used = at + size;
                    return b.base + at;
                }
                ++current_;
                continue;
            }
            size_t bytes = size + align > kBlockSize ? size + align : kBlockSize;
            char* base = static_cast<char*>(std::malloc(bytes));
            if (!base) {
                throw std::bad_alloc();
            }
            blocks_.push_back(Block{base, bytes, 0});
        }
    }

    template <class T> T* make() { return new (allocate(sizeof(T), alignof(T))) T(); }
    // For a record whose maker sets every field: no zeroing first.
    template <class T> T* makeUnset() {
        static_assert(std::is_trivially_default_constructible_v<T>);
        return new (allocate(sizeof(T), alignof(T))) T;
    }

    void reset() {
        for (Block& b : blocks_) {
            b.used = 0;
        }
        current_ = 0;
    }

private:
    static constexpr size_t kBlockSize = 1 << 20;
    struct Block {
        char* base;
        size_t size;
        size_t used;
    };
    std::vector<Block> blocks_;
    size_t current_ = 0;
};

} // namespace kelvarn::sw
