// No heap allocation per frame: the main loop's tick update and frame, run on the real start-up
// and device, allocate nothing once the first frame has been drawn. Every allocation of the
// process, on any thread, goes through the counting hooks below.
#include "tests/render/RenderTestSupport.h"
#include "tools/render/OffscreenEngine.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<uint64_t> allocations{0};
std::atomic<size_t> firstSizes[8];

void Count(size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        const uint64_t n = allocations.fetch_add(1, std::memory_order_relaxed);
        if (n < 8) {
            firstSizes[n].store(size, std::memory_order_relaxed);
        }
    }
}

} // namespace

extern "C" {
void* malloc(size_t size) {
    Count(size);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    Count(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    Count(size);
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    Count(size);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    Count(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    Count(size);
    void* block = __libc_memalign(alignment, size);
    if (!block) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}
void free(void* block) {
    __libc_free(block);
}
}

namespace kelvarn::rendertest {
namespace {

TEST(Allocation, NoneInTheFramesAfterTheFirst) {
    ScratchFolder folder;
    folder.writeRoom();
    auto e = std::make_unique<Engine>();
    render::OffscreenEngine run(*e, 320, 240, 2);
    ASSERT_TRUE(run.hasDevice());

    // The hooks see allocations at all: one made on purpose is counted.
    counting = true;
    void* probe = std::malloc(32);
    counting = false;
    std::free(probe);
    ASSERT_EQ(allocations.exchange(0), 1u);

    run.advanceTick();
    run.renderFrame();
    // Frames 2 to 301, tick by tick: the scroller joins at tick 200, the emitter fills up and
    // particles expire on the way.
    int framesWith[8] = {};
    int framesWithCount = 0;
    uint64_t before = 0;
    counting = true;
    for (int frame = 2; frame <= 301; ++frame) {
        run.advanceTick();
        run.renderFrame();
        const uint64_t now = allocations.load();
        if (now != before && framesWithCount < 8) {
            framesWith[framesWithCount++] = frame;
        }
        before = now;
    }
    FinishDevice(e->device);
    counting = false;
    const uint64_t seen = allocations.load();
    std::string sizes, frames;
    for (uint64_t i = 0; i < seen && i < 8; ++i) {
        sizes += " " + std::to_string(firstSizes[i].load());
    }
    for (int i = 0; i < framesWithCount; ++i) {
        frames += " " + std::to_string(framesWith[i]);
    }
    EXPECT_EQ(seen, 0u) << "allocations over frames 2 to 301; first sizes:" << sizes
                        << "; first frames:" << frames;
    EXPECT_GT(e->sceneRoot->children[4].emitter->liveCount, 50u);
}

} // namespace
} // namespace kelvarn::rendertest
