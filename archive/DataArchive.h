// The archive reader: one entry of Scene.dat or Textures.dat, unpacked into a new buffer.
//
// Purpose: all bulk data of the demo lives in packed archives (layout in ArchiveFormat.h); each
// entry is stored plain (method 0), as LZSS (method 1, Lzss.h) or as LZARI (method 2, Lzari.h).
// The reader finds an entry by name and hands its unpacked bytes to the caller.
//
// Use:
//   ArchiveBuffer data;
//   std::int32_t size = LoadArchiveEntry("Textures.dat", "Light.Bmp", data);
//   ... use data.data(), size bytes (data.size() == size) ...
//   data = {}; // release as soon as it has been consumed
// Names compare without case for the ASCII letters only; the first match in directory order
// wins. Every load opens the archive twice (find, then read) and closes it each time; nothing
// is cached and no file stays open. The two steps are FindArchiveEntry and ReadArchiveEntry,
// linked by program-wide state (the current archive path and the current entry).
//
// Failures are reported through DXTraceA (stderr, no message box) and never stop the caller:
//   - archive missing or unreadable, or no entry of that name: 0 and an empty buffer
//     (the directory's last entry is never loaded in place of a missing one);
//   - unpackedSize above kMaxArchiveEntrySize (256 MiB), or no memory: 0 and an empty buffer;
//   - unknown method: a zero-filled buffer of unpackedSize bytes;
//   - stored data that ends early or decodes short: the rest of the buffer is zero;
//   - a method-2 stream cut short: it still decodes to its length, the missing bits reading
//     as 1, and the damage is reported;
//   - a stream that decodes to more than unpackedSize bytes: the surplus is dropped, one report.
// The buffer is zero-filled before anything is read into it, so it never holds stale bytes.
//
// An entry prefetched (ArchiveStream.h) was decoded on a thread of its own; LoadArchiveEntry
// takes it with the same bytes and reports.
//
// Limits: one calling thread (the reader state is program-wide); entries up to 256 MiB.
#pragma once

#include "archive/ArchiveFormat.h"

#include <cstdint>
#include <span>
#include <vector>

using ArchiveBuffer = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kMaxArchiveEntrySize = 256u << 20;

// Returns the unpacked size; buffer is released first and then holds exactly that many bytes.
std::int32_t LoadArchiveEntry(const char* archivePath, const char* entryName,
                              ArchiveBuffer& buffer);

// First step: scans the directory of the current archive for entryName and leaves the match as
// the current entry. Returns its unpackedSize, or 0 (current entry cleared) when there is none.
std::uint32_t FindArchiveEntry(const char* entryName);
// The same in the archive at archivePath, which becomes the current one: a look at the
// directory alone, nothing is read or decoded.
std::uint32_t FindArchiveEntry(const char* archivePath, const char* entryName);

// Second step: fills destination from the current entry; never writes past destination.size().
void ReadArchiveEntry(std::span<std::uint8_t> destination);

// The decoders over the reader's byte source and sink, as set up by ReadArchiveEntry.
void DecodeLzss();
void DecodeLzari();

// What the reader state holds after the last load (for tools and tests).
const ArchiveEntry& CurrentArchiveEntry();
