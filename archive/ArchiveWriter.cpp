/*
 * Builds a whole archive in memory from entries that are already encoded. EncodeEntry turns raw
 * bytes into stored form, and BuildArchive then lays out header, directory and data. BuildArchive
 * copies stored, method and unpackedSize as given, so the caller must keep them consistent.
 */
#include "archive/ArchiveEncode.h"

#include <stdexcept>

namespace kelvarn::archive {

std::vector<std::uint8_t> EncodeEntry(std::span<const std::uint8_t> input, int method) {
    switch (method) {
    case kMethodStored:
        return std::vector<std::uint8_t>(input.begin(), input.end());
    case kMethodLzss:
        return EncodeLzss(input);
    case kMethodLzari:
        return EncodeLzari(input);
    default:
        // Throws, whereas BuildArchive reports its failures through error.
        throw std::invalid_argument("EncodeEntry: unknown method");
    }
}

bool BuildArchive(const std::vector<PackedEntry>& entries, std::vector<std::uint8_t>& archive,
                  std::string& error) {
    // Data starts right after the directory: two entries give 16 + 2 x 32 = 80.
    std::uint64_t offset = kHeaderSize + kEntrySize * std::uint64_t(entries.size());
    std::uint64_t total = offset;
    for (const PackedEntry& e : entries) {
        total += e.stored.size();
    }
    // Guards the narrowing casts below: entryCount is an int32 and offsets are uint32. The 64-bit
    // sum cannot wrap first.
    if (entries.size() > 0x7FFFFFFF || total > 0xFFFFFFFFu) {
        error = "archive would be " + std::to_string(total) + " bytes; offsets end at 4 GiB";
        return false;
    }
    archive.assign(std::size_t(total), 0);

    ArchiveHeader header{};
    header.entryCount = std::int32_t(entries.size());
    std::uint8_t headerBytes[kHeaderSize];
    StoreArchiveHeader(headerBytes, header);
    std::copy(std::begin(headerBytes), std::end(headerBytes), archive.begin());

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PackedEntry& e = entries[i];
        // Failing here leaves archive already sized and partly filled, so use it only after true.
        if (e.name.empty() || e.name.size() > kMaxNameLength ||
            e.name.find('\0') != std::string::npos) {
            error = "entry name \"" + e.name + "\" must be 1 to 15 bytes";
            return false;
        }
        // Zero-filled, which supplies the name's terminator.
        ArchiveEntry entry{};
        e.name.copy(entry.name, e.name.size());
        entry.offset = std::uint32_t(offset);
        entry.storedSize = std::uint32_t(e.stored.size());
        entry.unpackedSize = e.unpackedSize;
        entry.method = e.method;
        std::uint8_t entryBytes[kEntrySize];
        StoreArchiveEntry(entryBytes, entry);
        std::copy(std::begin(entryBytes), std::end(entryBytes),
                  archive.begin() + std::ptrdiff_t(kHeaderSize + kEntrySize * i));
        std::copy(e.stored.begin(), e.stored.end(), archive.begin() + std::ptrdiff_t(offset));
        // An entry with no stored bytes shares its offset with the next.
        offset += e.stored.size();
    }
    return true;
}

} // namespace kelvarn::archive
