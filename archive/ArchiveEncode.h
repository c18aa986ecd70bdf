// The encoders of methods 1 and 2 and the archive writer, for the tools only.
//
// Purpose: make what the reader (DataArchive.h) and the decoders (Lzss.h, Lzari.h) read. The
// demo never writes an archive; kelvarn-pack, the content build and the tests do.
//
// Use:
//   std::vector<std::uint8_t> lzss = EncodeLzss(bytes);   // method 1
//   std::vector<std::uint8_t> lzari = EncodeLzari(bytes); // method 2, 4-byte length first
//   std::vector<std::uint8_t> stored = EncodeEntry(bytes, method);
//   std::vector<PackedEntry> entries = {...};
//   std::string error;
//   std::vector<std::uint8_t> archive;
//   if (!BuildArchive(entries, archive, error)) { ... error says which entry and why ... }
//
// Both encoders search the whole window for the longest match (MatchFinder.h). Method 1 then
// picks the cheapest sequence of literals and matches (each literal 9 bits, each match 17, so
// the shortest stream for those matches). Method 2 does the same with each code priced by how
// often a first, lazy parse used it and each position by the fixed position model (inputs
// above 64 MiB keep the lazy parse), then codes with exactly the decoder's models.
// Neither ever refers to the window bytes a decoder has not set, and neither lets a match run
// past the end of the input, so every stream decodes to exactly its input.
//
// Limits: an input must be below 4 GiB (method 2's length field); the tools keep to the
// reader's 256 MiB. The encoders hold up to 16 bytes of work per input byte.
#pragma once

#include "archive/ArchiveFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvarn::archive {

std::vector<std::uint8_t> EncodeLzss(std::span<const std::uint8_t> input);
std::vector<std::uint8_t> EncodeLzari(std::span<const std::uint8_t> input);

// The stored form of input for method 0, 1 or 2.
std::vector<std::uint8_t> EncodeEntry(std::span<const std::uint8_t> input, int method);

struct PackedEntry {
    std::string name; // at most 15 bytes, no zero byte
    std::int16_t method = kMethodStored;
    std::uint32_t unpackedSize = 0;
    std::vector<std::uint8_t> stored; // what EncodeEntry made
};

// Header, directory in the given order, then each entry's data; reserved bytes are zero.
// False, with a one-line reason, for a name that does not fit or an archive of 4 GiB or more.
bool BuildArchive(const std::vector<PackedEntry>& entries, std::vector<std::uint8_t>& archive,
                  std::string& error);

} // namespace kelvarn::archive
