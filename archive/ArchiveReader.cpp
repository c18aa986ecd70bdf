// The archive reader: LoadArchiveEntry and its two steps over the C runtime's files.
#include "archive/DataArchive.h"

#include "archive/ArchiveStream.h"
#include "archive/ReaderParts.h"
#include "platform/d3dx/dxtrace.h"

#include <new>

namespace kelvarn::archive::reader {

// Built on the first call and kept until the program ends; the 64 KiB block therefore never sits
// on the stack.
ReaderState& State() {
    static ReaderState state;
    return state;
}

namespace {

// line is the caller's __LINE__, so the trace points at the failing check and not at this helper.
void Report(int line, HRESULT hr, const std::string& message) {
    DXTraceA(__FILE__, DWORD(line), hr, message.c_str(), FALSE);
}

std::string Quoted(const char* name) {
    return std::string("\"") + name + "\"";
}

std::string EntryLabel(const std::string& path, const ArchiveEntry& e) {
    return path + ": entry \"" + std::string(e.name, ArchiveNameLength(e.name)) + "\"";
}

std::string EntryLabel(const ReaderState& s) {
    return EntryLabel(s.archivePath, s.entry);
}

} // namespace

Lookup FindIn(std::FILE* file, const char* entryName) {
    Lookup l;
    std::uint8_t headerBytes[kHeaderSize];
    if (std::fread(headerBytes, 1, kHeaderSize, file) != kHeaderSize) {
        return l;
    }
    l.headerRead = true;
    l.header = ParseArchiveHeader(headerBytes);
    for (; l.scanned < l.header.entryCount; ++l.scanned) {
        std::uint8_t entryBytes[kEntrySize];
        if (std::fread(entryBytes, 1, kEntrySize, file) != kEntrySize) {
            l.cutShort = true;
            break;
        }
        l.entry = ParseArchiveEntry(entryBytes);
        if (ArchiveNamesEqual(l.entry.name, entryName)) {
            l.found = true;
            break;
        }
    }
    if (!l.found) {
        l.entry = ArchiveEntry{};
    }
    return l;
}

void ReportRead(const std::string& path, const ArchiveEntry& e, const ReadResult& r,
                std::size_t capacity) {
    const std::string label = EntryLabel(path, e);
    if (!r.opened) {
        Report(__LINE__, E_FAIL, "cannot open archive again: " + label + " left zero");
    } else if (!r.knownMethod) {
        Report(__LINE__, E_FAIL,
               label + " has unknown method " + std::to_string(e.method) + "; its " +
                   std::to_string(e.unpackedSize) + " bytes are left zero");
    } else if (e.method == kMethodLzari && r.missingBits != 0) {
        Report(__LINE__, E_FAIL,
               label + ": its stream is cut short (decoding it took " +
                   std::to_string(r.missingBits) +
                   " bits more than it holds); its unpacked bytes are damaged");
    } else if (r.produced > capacity) {
        Report(__LINE__, E_FAIL,
               label + " decodes to " + std::to_string(r.produced - capacity) +
                   " bytes more than its " + std::to_string(capacity) + "; the surplus is dropped");
    } else if (r.produced < e.unpackedSize) {
        Report(__LINE__, E_FAIL,
               label + " holds only " + std::to_string(r.produced) + " of its " +
                   std::to_string(e.unpackedSize) + " bytes; the rest is left zero");
    }
}

std::int64_t FindForLoad(const char* archivePath, const char* entryName) {
    ReaderState& s = State();
    s.archivePath = archivePath;
    std::uint32_t size = FindArchiveEntry(entryName);
    if (!s.entryFound) {
        return -1;
    }
    if (size > kMaxArchiveEntrySize) {
        Report(__LINE__, E_OUTOFMEMORY,
               EntryLabel(s) + " claims " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(kMaxArchiveEntrySize) + " an entry may hold; not loaded");
        return -1;
    }
    return size;
}

bool AllocateZeroed(ArchiveBuffer& buffer, std::size_t size) {
    try {
        buffer.resize(size); // zero-filled
        return true;
    } catch (const std::bad_alloc&) {
        buffer = ArchiveBuffer();
        return false;
    }
}

void ReportNoMemory(std::size_t size) {
    Report(__LINE__, E_OUTOFMEMORY,
           EntryLabel(State()) + ": no memory for " + std::to_string(size) + " bytes");
}

} // namespace kelvarn::archive::reader

using namespace kelvarn::archive;
using namespace kelvarn::archive::reader;

std::int32_t LoadArchiveEntry(const char* archivePath, const char* entryName,
                              ArchiveBuffer& buffer) {
    buffer = ArchiveBuffer();
    // An entry prefetched is taken from its decoding, with the reports of a load made here.
    kelvarn::archive::ArchiveStream stream(archivePath, entryName, false);
    std::int32_t size = std::int32_t(stream.size());
    buffer = stream.take();
    return size;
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
    Lookup l = FindIn(file, entryName);
    std::fclose(file);
    if (!l.headerRead) {
        Report(__LINE__, E_FAIL,
               s.archivePath + ": header cut short; no entry " + Quoted(entryName));
        return 0;
    }
    s.header = l.header;
    s.entry = l.entry;
    s.entryFound = l.found;
    if (!s.entryFound) {
        std::string why = l.cutShort
                              ? " (directory ends after " + std::to_string(l.scanned) + " of " +
                                    std::to_string(s.header.entryCount) + " entries)"
                              : "";
        Report(__LINE__, E_FAIL, s.archivePath + ": no entry " + Quoted(entryName) + why);
        return 0;
    }
    return s.entry.unpackedSize;
}

std::uint32_t FindArchiveEntry(const char* archivePath, const char* entryName) {
    State().archivePath = archivePath;
    return FindArchiveEntry(entryName);
}

void ReadArchiveEntry(std::span<std::uint8_t> destination) {
    ReaderState& s = State();
    if (!s.entryFound) {
        return;
    }
    std::size_t capacity = std::min<std::size_t>(destination.size(), s.entry.unpackedSize);
    ReadResult r = ReadEntry(s.archivePath, s.entry, destination.data(), capacity, s.blocks,
                             [&](int method, std::uint64_t& missingBits) {
                                 s.source = ArchiveFileSource(&s.blocks);
                                 s.sink = BoundedSink(destination.data(), capacity);
                                 if (method == kMethodLzss) {
                                     DecodeLzss();
                                 } else {
                                     DecodeLzari();
                                     missingBits = s.lzariMissingBits;
                                 }
                                 return s.sink.position();
                             });
    ReportRead(s.archivePath, s.entry, r, capacity);
}

void DecodeLzss() {
    ReaderState& s = State();
    LzssDecode(s.source, s.sink, s.window);
}

void DecodeLzari() {
    ReaderState& s = State();
    s.lzariMissingBits = LzariDecode(s.source, s.sink, s.window, s.lzari);
}

// The reference is into the shared state: the next FindArchiveEntry overwrites what it shows.
const ArchiveEntry& CurrentArchiveEntry() {
    return State().entry;
}
