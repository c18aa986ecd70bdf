// The reader's parts that both the loads of the calling thread (ArchiveReader.cpp) and those
// on a thread of their own (ArchiveStream.cpp) use: the file blocks and source the decoders run
// over, the program-wide reader state, the directory look-up, the reading of one entry and its
// reports. Internal to archive/.
#pragma once

#include "archive/ByteStream.h"
#include "archive/DataArchive.h"
#include "archive/Lzari.h"
#include "archive/Lzss.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace kelvarn::archive::reader {

// The entry's stored bytes from the archive file, read in blocks; yields end-of-input after
// storedSize bytes or where the file ends, whichever comes first.
class ArchiveFileBlocks {
public:
    void open(std::FILE* file, std::uint64_t limit) {
        file_ = file;
        remaining_ = limit;
    }
    // The next block, or an empty one at the end.
    std::size_t read(const std::uint8_t*& data) {
        data = block_;
        if (remaining_ == 0 || file_ == nullptr) {
            return 0;
        }
        std::size_t want = std::size_t(std::min<std::uint64_t>(remaining_, sizeof block_));
        std::size_t got = std::fread(block_, 1, want, file_);
        remaining_ = got == 0 ? 0 : remaining_ - got; // a file that ends early ends the input
        return got;
    }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t remaining_ = 0;
    std::uint8_t block_[64 * 1024];
};

// The byte source over those blocks: small enough for the decoders' working copies.
class ArchiveFileSource {
public:
    explicit ArchiveFileSource(ArchiveFileBlocks* blocks) : blocks_(blocks) {}
    int next() {
        if (p_ != end_) [[likely]] {
            return *p_++;
        }
        return refill();
    }

private:
    [[gnu::noinline]] int refill() {
        std::size_t n = blocks_->read(p_);
        end_ = p_ + n;
        return n != 0 ? *p_++ : kEndOfInput;
    }

    ArchiveFileBlocks* blocks_;
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
};

// Program-wide: links FindArchiveEntry to ReadArchiveEntry and holds the decoders' tables.
struct ReaderState {
    std::string archivePath; // any length: tools pass full paths
    ArchiveHeader header{};
    ArchiveEntry entry{};
    bool entryFound = false;
    std::uint64_t lzariMissingBits = 0; // what the last method-2 stream lacked
    Window window{};                    // shared by both methods
    LzariSymbolModel lzari{};
    ArchiveFileBlocks blocks;
    ArchiveFileSource source{&blocks};
    BoundedSink sink{nullptr, 0};
};

// The calling thread's reader state.
ReaderState& State();

// The directory's entry of that name, in a file opened at its start.
struct Lookup {
    bool headerRead = false;
    ArchiveHeader header{};
    ArchiveEntry entry{};
    bool found = false;
    bool cutShort = false; // the directory ended before its count of entries
    std::int32_t scanned = 0;
};

Lookup FindIn(std::FILE* file, const char* entryName);

// What reading an entry's stored data came to.
struct ReadResult {
    bool opened = false;           // the file could be opened again
    bool knownMethod = true;       // else nothing was read
    std::uint64_t produced = 0;    // what the stored data holds or decodes to
    std::uint64_t missingBits = 0; // what a method-2 stream lacked (see LzariDecode)
};

// Reads entry e of the archive at path into destination (capacity bytes at most); a compressed
// entry through decode(method, missingBits), which decodes from the blocks opened on the entry,
// sets what a method-2 stream lacked and returns the sink's position.
template <class Decode>
ReadResult ReadEntry(const std::string& path, const ArchiveEntry& e, std::uint8_t* destination,
                     std::size_t capacity, ArchiveFileBlocks& blocks, Decode decode) {
    ReadResult r;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return r;
    }
    r.opened = true;
    bool positioned = std::fseek(file, long(e.offset), SEEK_SET) == 0;
    switch (e.method) {
    case kMethodStored: {
        std::size_t want = std::min<std::size_t>(e.storedSize, capacity);
        // An empty destination may have no storage at all: fread is not handed its null.
        std::size_t got = positioned && want != 0 ? std::fread(destination, 1, want, file) : 0;
        r.produced = got == want ? e.storedSize : got;
        break;
    }
    case kMethodLzss:
    case kMethodLzari:
        blocks.open(positioned ? file : nullptr, e.storedSize);
        r.produced = decode(e.method, r.missingBits);
        blocks.open(nullptr, 0); // the file is closed below
        break;
    default:
        r.knownMethod = false;
        break;
    }
    std::fclose(file);
    return r;
}

// The reports of a read of entry e of the archive at path, as ReadArchiveEntry gives them.
void ReportRead(const std::string& path, const ArchiveEntry& e, const ReadResult& r,
                std::size_t capacity);

// The checks LoadArchiveEntry makes before it reads: the entry's size as the directory gives it,
// or -1 with the report given when nothing is to be read (the buffer then stays empty).
std::int64_t FindForLoad(const char* archivePath, const char* entryName);

// Sizes the buffer, zero-filled; false (and the buffer empty) without the memory.
bool AllocateZeroed(ArchiveBuffer& buffer, std::size_t size);
void ReportNoMemory(std::size_t size);

} // namespace kelvarn::archive::reader
