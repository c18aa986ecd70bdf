// Bump allocator for the records of one batch of work (snapshots, triangles, clears). Reset after
// each flush; its blocks are kept, so a frame like the last one allocates nothing.
//
// The arenas of the threads that set up jobs take their blocks from one BlockPool and give them
// back at the reset: which thread sets up which job changes from frame to frame, so an arena of
// its own would allocate whenever a thread got more work than it ever had. However a batch's
// records are spread over n arenas, they take at most their bytes' worth of blocks and n more;
// the pool keeps that many for the batch that needed the most.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace kelvarn::sw {

class BlockPool {
public:
    static constexpr size_t kBlockSize = 256 << 10;

    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool() {
        for (char* b : free_) {
            std::free(b);
        }
    }

    // A block of kBlockSize bytes; any thread.
    char* take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty()) {
            make();
        }
        char* b = free_.back();
        free_.pop_back();
        return b;
    }
    // used: the bytes the block held.
    void give(char* block, size_t used) {
        std::lock_guard<std::mutex> lock(mutex_);
        batchBytes_ += used;
        free_.push_back(block); // never grows: it has room for every block made
    }
    // At the end of a batch, every block back: keeps enough blocks for a batch of as many bytes
    // as the largest so far, spread over `arenas` arenas.
    void keep(size_t arenas) {
        std::lock_guard<std::mutex> lock(mutex_);
        peakBytes_ = batchBytes_ > peakBytes_ ? batchBytes_ : peakBytes_;
        batchBytes_ = 0;
        // An arena leaves less than a record's size unused at the end of each block: a block's
        // worth of records in all is taken as two blocks'.
        while (made_ < 2 * ((peakBytes_ + kBlockSize - 1) / kBlockSize) + arenas) {
            make();
        }
    }

private:
    void make() {
        char* b = static_cast<char*>(std::malloc(kBlockSize));
        if (!b) {
            throw std::bad_alloc();
        }
        free_.reserve(++made_);
        free_.push_back(b);
    }

    std::mutex mutex_;
    std::vector<char*> free_;
    size_t made_ = 0;
    size_t batchBytes_ = 0, peakBytes_ = 0;
};

class Arena {
public:
    Arena() = default;
    // An arena whose blocks of BlockPool::kBlockSize come from pool and go back to it at reset().
    explicit Arena(BlockPool* pool) : pool_(pool) { blocks_.reserve(256); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() {
        reset();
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
            if (pool_ && size + align <= BlockPool::kBlockSize) {
                blocks_.push_back(Block{pool_->take(), BlockPool::kBlockSize, 0, true});
                continue;
            }
            size_t bytes = size + align > kBlockSize ? size + align : kBlockSize;
            char* base = static_cast<char*>(std::malloc(bytes));
            if (!base) {
                throw std::bad_alloc();
            }
            blocks_.push_back(Block{base, bytes, 0, false});
        }
    }

    template <class T> T* make() { return new (allocate(sizeof(T), alignof(T))) T(); }
    // For a record whose maker sets every field: no zeroing first.
    template <class T> T* makeUnset() {
        static_assert(std::is_trivially_default_constructible_v<T>);
        return new (allocate(sizeof(T), alignof(T))) T;
    }

    template <class T> T* copy(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        return new (allocate(sizeof(T), alignof(T))) T(value);
    }

    void reset() {
        size_t kept = 0;
        for (Block& b : blocks_) {
            if (b.pooled) {
                pool_->give(b.base, b.used);
            } else {
                b.used = 0;
                blocks_[kept++] = b;
            }
        }
        blocks_.resize(kept); // keeps its capacity
        current_ = 0;
    }

private:
    static constexpr size_t kBlockSize = 1 << 20;
    struct Block {
        char* base;
        size_t size;
        size_t used;
        bool pooled;
    };
    BlockPool* pool_ = nullptr;
    std::vector<Block> blocks_;
    size_t current_ = 0;
};

} // namespace kelvarn::sw
