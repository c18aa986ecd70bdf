// The archive reader: LoadArchiveEntry and its two steps over the C runtime's files.
#include "archive/DataArchive.h"

#include "archive/ByteStream.h"
#include "archive/Lzari.h"
#include "archive/Lzss.h"
#include "platform/d3dx/dxtrace.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace {

using namespace kelvarn::archive;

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

ReaderState& State() {
    static ReaderState state;
    return state;
}

void Report(int line, HRESULT hr, const std::string& message) {
    DXTraceA(__FILE__, DWORD(line), hr, message.c_str(), FALSE);
}

std::string Quoted(const char* name) {
    return std::string("\"") + name + "\"";
}

std::string EntryLabel(const ReaderState& s) {
    return s.archivePath + ": entry \"" +
           std::string(s.entry.name, ArchiveNameLength(s.entry.name)) + "\"";
}

} // namespace

std::int32_t LoadArchiveEntry(const char* archivePath, const char* entryName,
                              ArchiveBuffer& buffer) {
    ReaderState& s = State();
    buffer = ArchiveBuffer();
    s.archivePath = archivePath;
    std::uint32_t size = FindArchiveEntry(entryName);
    if (!s.entryFound) {
        return 0;
    }
    if (size > kMaxArchiveEntrySize) {
        Report(__LINE__, E_OUTOFMEMORY,
               EntryLabel(s) + " claims " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(kMaxArchiveEntrySize) + " an entry may hold; not loaded");
        return 0;
    }
    try {
        buffer.resize(size); // zero-filled
    } catch (const std::bad_alloc&) {
        buffer = ArchiveBuffer();
        Report(__LINE__, E_OUTOFMEMORY,
               EntryLabel(s) + ": no memory for " + std::to_string(size) + " bytes");
        return 0;
    }
    ReadArchiveEntry(buffer);
    return std::int32_t(size);
}

std::uint32_t FindArchiveEntry(const char* entryName) {
    ReaderState& s = State();
    s.entryFound = false;
    s.entry = ArchiveEntry{};
    std::FILE* file = std::fopen(s.archivePath.c_str(), "rb");
    if (file == nullptr) {
        Report(__LINE__, E_FAIL,
               "cannot open archive " + s.archivePath + " for entry " + Quoted(entryName));
        return 0;
    }
    std::uint8_t headerBytes[kHeaderSize];
    if (std::fread(headerBytes, 1, kHeaderSize, file) != kHeaderSize) {
        std::fclose(file);
        Report(__LINE__, E_FAIL,
               s.archivePath + ": header cut short; no entry " + Quoted(entryName));
        return 0;
    }
    s.header = ParseArchiveHeader(headerBytes);
    std::int32_t i = 0;
    bool cutShort = false;
    for (; i < s.header.entryCount; ++i) {
        std::uint8_t entryBytes[kEntrySize];
        if (std::fread(entryBytes, 1, kEntrySize, file) != kEntrySize) {
            cutShort = true;
            break;
        }
        s.entry = ParseArchiveEntry(entryBytes);
        if (ArchiveNamesEqual(s.entry.name, entryName)) {
            s.entryFound = true;
            break;
        }
    }
    std::fclose(file);
    if (!s.entryFound) {
        s.entry = ArchiveEntry{};
        std::string why = cutShort ? " (directory ends after " + std::to_string(i) + " of " +
                                         std::to_string(s.header.entryCount) + " entries)"
                                   : "";
        Report(__LINE__, E_FAIL, s.archivePath + ": no entry " + Quoted(entryName) + why);
        return 0;
    }
    return s.entry.unpackedSize;
}

void ReadArchiveEntry(std::span<std::uint8_t> destination) {
    ReaderState& s = State();
    if (!s.entryFound) {
        return;
    }
    const ArchiveEntry& e = s.entry;
    std::size_t capacity = std::min<std::size_t>(destination.size(), e.unpackedSize);
    std::FILE* file = std::fopen(s.archivePath.c_str(), "rb");
    if (file == nullptr) {
        Report(__LINE__, E_FAIL, "cannot open archive again: " + EntryLabel(s) + " left zero");
        return;
    }
    bool positioned = std::fseek(file, long(e.offset), SEEK_SET) == 0;
    std::uint64_t produced = 0; // what the stored data holds or decodes to
    switch (e.method) {
    case kMethodStored: {
        std::size_t want = std::min<std::size_t>(e.storedSize, capacity);
        // An empty destination may have no storage at all: fread is not handed its null.
        std::size_t got =
            positioned && want != 0 ? std::fread(destination.data(), 1, want, file) : 0;
        produced = got == want ? e.storedSize : got;
        break;
    }
    case kMethodLzss:
    case kMethodLzari:
        s.blocks.open(positioned ? file : nullptr, e.storedSize);
        s.source = ArchiveFileSource(&s.blocks);
        s.sink = BoundedSink(destination.data(), capacity);
        if (e.method == kMethodLzss) {
            DecodeLzss();
        } else {
            DecodeLzari();
        }
        produced = s.sink.position();
        s.blocks.open(nullptr, 0); // the file is closed below
        break;
    default:
        std::fclose(file);
        Report(__LINE__, E_FAIL,
               EntryLabel(s) + " has unknown method " + std::to_string(e.method) + "; its " +
                   std::to_string(e.unpackedSize) + " bytes are left zero");
        return;
    }
    std::fclose(file);
    if (e.method == kMethodLzari && s.lzariMissingBits != 0) {
        Report(__LINE__, E_FAIL,
               EntryLabel(s) + ": its stream is cut short (decoding it took " +
                   std::to_string(s.lzariMissingBits) +
                   " bits more than it holds); its unpacked bytes are damaged");
    } else if (produced > capacity) {
        Report(__LINE__, E_FAIL,
               EntryLabel(s) + " decodes to " + std::to_string(produced - capacity) +
                   " bytes more than its " + std::to_string(capacity) + "; the surplus is dropped");
    } else if (produced < e.unpackedSize) {
        Report(__LINE__, E_FAIL,
               EntryLabel(s) + " holds only " + std::to_string(produced) + " of its " +
                   std::to_string(e.unpackedSize) + " bytes; the rest is left zero");
    }
}

void DecodeLzss() {
    ReaderState& s = State();
    LzssDecode(s.source, s.sink, s.window);
}

void DecodeLzari() {
    ReaderState& s = State();
    s.lzariMissingBits = LzariDecode(s.source, s.sink, s.window, s.lzari);
}

const ArchiveEntry& CurrentArchiveEntry() {
    return State().entry;
}
