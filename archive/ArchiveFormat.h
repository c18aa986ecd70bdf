// The archive file layout: header and directory entries, as bytes on disk and as values.
//
// Purpose: one place that knows the byte layout of Scene.dat and Textures.dat, shared by the
// reader (DataArchive.h), the writer used by the tools (ArchiveWriter.h) and the tests.
//
// Layout, all integers little-endian:
//   offset 0   16 bytes        ArchiveHeader: 12 reserved bytes, int32 entryCount
//   offset 16  32 x entryCount ArchiveEntry records, one after another
//   anywhere   storedSize      each entry's data at the offset its entry names
// An ArchiveEntry is: char name[16] (zero-terminated, at most 15 characters), uint32 offset,
// uint32 storedSize, uint32 unpackedSize, int16 method (0 plain, 1 LZSS, 2 LZARI), 2 reserved.
//
// Use: ParseArchiveHeader/ParseArchiveEntry turn the raw bytes into values and never read past
// the 16 or 32 bytes they are given; StoreArchiveHeader/StoreArchiveEntry do the reverse.
// ArchiveNamesEqual is the lookup rule: ASCII letters compare without case, every other byte
// (including bytes of 128 and above) as is.
//
// Limits: a name field without a terminating zero is taken as a 16-character name, which no
// writer produces and no lookup of a 15-character name can match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelvarn::archive {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kEntrySize = 32;
inline constexpr std::size_t kNameField = 16;
inline constexpr std::size_t kMaxNameLength = kNameField - 1;

enum ArchiveMethod : std::int16_t { kMethodStored = 0, kMethodLzss = 1, kMethodLzari = 2 };

} // namespace kelvarn::archive

struct ArchiveHeader {
    std::uint8_t reserved[12];
    std::int32_t entryCount; // 0 or less: an empty directory
};

struct ArchiveEntry {
    char name[16];
    std::uint32_t offset; // from the start of the file
    std::uint32_t storedSize;
    std::uint32_t unpackedSize;
    std::int16_t method;
    std::uint8_t reserved[2];
};

namespace kelvarn::archive {

inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

inline ArchiveHeader ParseArchiveHeader(const std::uint8_t (&bytes)[kHeaderSize]) {
    ArchiveHeader h;
    std::memcpy(h.reserved, bytes, sizeof h.reserved);
    h.entryCount = std::int32_t(LoadLe32(bytes + 12));
    return h;
}

inline ArchiveEntry ParseArchiveEntry(const std::uint8_t (&bytes)[kEntrySize]) {
    ArchiveEntry e;
    std::memcpy(e.name, bytes, kNameField);
    e.offset = LoadLe32(bytes + 16);
    e.storedSize = LoadLe32(bytes + 20);
    e.unpackedSize = LoadLe32(bytes + 24);
    e.method = std::int16_t(std::uint16_t(bytes[28] | bytes[29] << 8));
    e.reserved[0] = bytes[30];
    e.reserved[1] = bytes[31];
    return e;
}

inline void StoreArchiveHeader(std::uint8_t (&bytes)[kHeaderSize], const ArchiveHeader& h) {
    std::memcpy(bytes, h.reserved, sizeof h.reserved);
    StoreLe32(bytes + 12, std::uint32_t(h.entryCount));
}

inline void StoreArchiveEntry(std::uint8_t (&bytes)[kEntrySize], const ArchiveEntry& e) {
    std::memcpy(bytes, e.name, kNameField);
    StoreLe32(bytes + 16, e.offset);
    StoreLe32(bytes + 20, e.storedSize);
    StoreLe32(bytes + 24, e.unpackedSize);
    bytes[28] = std::uint8_t(std::uint16_t(e.method));
    bytes[29] = std::uint8_t(std::uint16_t(e.method) >> 8);
    bytes[30] = e.reserved[0];
    bytes[31] = e.reserved[1];
}

inline constexpr std::uint8_t AsciiUpper(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? std::uint8_t(c - 'a' + 'A') : c;
}

// The entry's 16-byte name field against a zero-terminated name of any length.
inline bool ArchiveNamesEqual(const char (&field)[kNameField], const char* name) {
    for (std::size_t k = 0; k < kNameField; ++k) {
        std::uint8_t a = AsciiUpper(std::uint8_t(field[k]));
        std::uint8_t b = AsciiUpper(std::uint8_t(name[k]));
        if (a != b) {
            return false;
        }
        if (a == 0) {
            return true;
        }
    }
    return name[kNameField] == 0;
}

// The name held in a field, up to its terminator or its 16 bytes.
inline std::size_t ArchiveNameLength(const char (&field)[kNameField]) {
    std::size_t n = 0;
    while (n < kNameField && field[n] != 0) {
        ++n;
    }
    return n;
}

} // namespace kelvarn::archive
