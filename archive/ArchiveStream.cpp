// Loads on a thread of their own: prefetches and streams (ArchiveStream.h).
#include "archive/ArchiveStream.h"

#include "archive/ReaderParts.h"

#include <atomic>
#include <thread>
#include <vector>

namespace kelvarn::archive {

using namespace reader;

namespace {

// A BoundedSink that tells a reader on another thread how much of the buffer is final: at every
// 64 KiB and at the end.
class PublishingSink {
public:
    PublishingSink(std::uint8_t* out, std::size_t capacity, std::atomic<std::size_t>* ready)
        : sink_(out, capacity), ready_(ready) {}
    void put(std::uint8_t c) {
        sink_.put(c);
        if ((sink_.position() & kStep) == 0) {
            publish();
        }
    }
    bool full() const { return sink_.full(); }
    std::size_t room() const { return sink_.room(); }
    std::uint8_t* claim(std::size_t n) {
        std::uint64_t before = sink_.position();
        std::uint8_t* p = sink_.claim(n);
        if ((before ^ sink_.position()) & ~kStep) {
            publish();
        }
        return p;
    }
    void skip(std::uint64_t n) { sink_.skip(n); }
    std::uint64_t position() const { return sink_.position(); }
    // What has been put so far, or all of the buffer.
    void publish() const {
        ready_->store(std::size_t(std::min<std::uint64_t>(sink_.position(), sink_.capacity())),
                      std::memory_order_release);
        ready_->notify_all();
    }

private:
    static constexpr std::uint64_t kStep = (64 << 10) - 1;
    BoundedSink sink_;
    std::atomic<std::size_t>* ready_;
};

} // namespace

// One entry being found and decoded on a thread of its own. Written by that thread until done;
// the calling thread reads the buffer up to ready, and the rest once done.
struct ArchiveStream::Decoding {
    std::string path, name;
    Window window{}; // the reader's window when the decoding started
    LzariSymbolModel model{};
    ArchiveFileBlocks blocks;
    Lookup lookup;
    ArchiveBuffer buffer;
    std::size_t capacity = 0;
    ReadResult result;
    std::atomic<std::size_t> ready{0};
    std::atomic<int> stage{kFinding};
    std::thread thread;

    enum Stage { kFinding, kDecoding, kDone };

    ~Decoding() {
        if (thread.joinable()) {
            thread.join();
        }
    }

    void run() {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file) {
            lookup = FindIn(file, name.c_str());
            std::fclose(file);
        }
        const ArchiveEntry& e = lookup.entry;
        if (!lookup.found || e.unpackedSize > kMaxArchiveEntrySize ||
            !AllocateZeroed(buffer, e.unpackedSize)) {
            lookup.found = false;
            finish(kDone);
            return;
        }
        capacity = e.unpackedSize;
        finish(kDecoding);
        result = ReadEntry(path, e, buffer.data(), capacity, blocks,
                           [this](int method, std::uint64_t& missingBits) {
                               ArchiveFileSource source(&blocks);
                               PublishingSink sink(buffer.data(), capacity, &ready);
                               if (method == kMethodLzss) {
                                   LzssDecode(source, sink, window);
                               } else {
                                   missingBits = LzariDecode(source, sink, window, model);
                               }
                               return sink.position();
                           });
        ready.store(capacity, std::memory_order_release);
        finish(kDone);
    }
    void finish(int to) {
        stage.store(to, std::memory_order_release);
        stage.notify_all();
        ready.notify_all();
    }
    void waitFor(int to) const {
        for (int now = stage.load(std::memory_order_acquire); now < to;
             now = stage.load(std::memory_order_acquire)) {
            stage.wait(now, std::memory_order_acquire);
        }
    }
};

namespace {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

// Started by PrefetchArchiveEntry, not yet taken by a load. Calling thread only.
std::vector<std::unique_ptr<ArchiveStream::Decoding>>& Prefetched() {
    static std::vector<std::unique_ptr<ArchiveStream::Decoding>> started;
    return started;
}

std::unique_ptr<ArchiveStream::Decoding> Start(const char* archivePath, const char* entryName) {
    auto d = std::make_unique<ArchiveStream::Decoding>();
    d->path = archivePath;
    d->name = entryName;
    d->window = State().window;
    ArchiveStream::Decoding* raw = d.get();
    d->thread = std::thread([raw] { raw->run(); });
    return d;
}

// A prefetch of this entry, taken off the list.
std::unique_ptr<ArchiveStream::Decoding> TakePrefetch(const char* archivePath,
                                                      const char* entryName) {
    auto& started = Prefetched();
    for (auto it = started.begin(); it != started.end(); ++it) {
        if ((*it)->path == archivePath && (*it)->name == entryName) {
            auto d = std::move(*it);
            started.erase(it);
            return d;
        }
    }
    return nullptr;
}

void Join(std::unique_ptr<ArchiveStream::Decoding>& d) {
    d.reset(); // waits for its thread
}

// Whether decoding d reads what the calling thread's look-up found just now.
bool Matches(ArchiveStream::Decoding& d) {
    d.waitFor(ArchiveStream::Decoding::kDecoding);
    const ArchiveEntry& a = d.lookup.entry;
    const ArchiveEntry& b = State().entry;
    return d.lookup.found && a.offset == b.offset && a.storedSize == b.storedSize &&
           a.unpackedSize == b.unpackedSize && a.method == b.method;
}

} // namespace

void PrefetchArchiveEntry(const char* archivePath, const char* entryName) {
    if (!kThreads) {
        return;
    }
    auto d = TakePrefetch(archivePath, entryName);
    Join(d); // asked for twice: the later one counts
    Prefetched().push_back(Start(archivePath, entryName));
}

ArchiveStream::ArchiveStream(const char* archivePath, const char* entryName, bool background) {
    std::unique_ptr<Decoding> prefetched = TakePrefetch(archivePath, entryName);
    // The look-up and its reports are the calling thread's, in the order of its loads.
    const std::int64_t size = FindForLoad(archivePath, entryName);
    if (size < 0) {
        Join(prefetched);
        return;
    }
    if (prefetched && !Matches(*prefetched)) {
        Join(prefetched); // the archive changed under it
    }
    if (!prefetched && background && kThreads) {
        prefetched = Start(archivePath, entryName);
        if (!Matches(*prefetched)) {
            Join(prefetched);
        }
    }
    if (prefetched) {
        decoding_ = std::move(prefetched);
        data_ = decoding_->buffer.data();
        size_ = decoding_->buffer.size();
        return;
    }
    // Decoded here and now, as LoadArchiveEntry does.
    if (!AllocateZeroed(own_, std::size_t(size))) {
        ReportNoMemory(std::size_t(size));
        return;
    }
    ReadArchiveEntry(own_);
    data_ = own_.data();
    size_ = own_.size();
    ready_ = size_;
}

ArchiveStream::~ArchiveStream() {
    finish();
}

std::size_t ArchiveStream::waitFor(std::size_t n) {
    if (decoding_) {
        n = std::min(n, size_);
        for (std::size_t now = decoding_->ready.load(std::memory_order_acquire); now < n;
             now = decoding_->ready.load(std::memory_order_acquire)) {
            decoding_->ready.wait(now, std::memory_order_acquire);
        }
        ready_ = decoding_->ready.load(std::memory_order_acquire);
    }
    return ready_;
}

void ArchiveStream::finish() {
    if (!decoding_) {
        return;
    }
    decoding_->waitFor(Decoding::kDone);
    decoding_->thread.join();
    ReportRead(decoding_->path, decoding_->lookup.entry, decoding_->result, decoding_->capacity);
    // The loads after this one see the window as if it had been decoded here.
    State().window = decoding_->window;
    own_ = std::move(decoding_->buffer);
    data_ = own_.data();
    ready_ = size_;
    decoding_.reset();
}

ArchiveBuffer ArchiveStream::take() {
    finish();
    data_ = nullptr;
    size_ = ready_ = 0;
    return std::move(own_);
}

} // namespace kelvarn::archive
