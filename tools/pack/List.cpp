// kelvarn-pack list: the directory of an archive, one tab-separated line per entry.
#include "archive/ArchiveFormat.h"
#include "archive/DataArchive.h"
#include "tools/pack/PackCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace kelvarn::pack {

namespace {

using namespace kelvarn::archive;

// Control bytes would break the one-line-per-entry output; everything else is shown as is.
std::string PrintableName(const ArchiveEntry& e) {
    std::string out;
    for (std::size_t i = 0; i < ArchiveNameLength(e.name); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative, fall below 0x20 and be
        // escaped; the unsigned value keeps them as they are.
        unsigned char c = static_cast<unsigned char>(e.name[i]);
        if (c < 0x20 || c == 0x7F) {
            // The escape is four characters and a terminator. A tab becomes \x09, where a raw one
            // would look like the end of the name field.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// What is wrong with an entry whose directory record is read from a file of fileSize bytes,
// or an empty string.
std::string EntryFault(const ArchiveEntry& e, std::uint64_t fileSize) {
    if (e.method != kMethodStored && e.method != kMethodLzss && e.method != kMethodLzari) {
        return "unknown method " + std::to_string(e.method);
    }
    if (std::uint64_t(e.offset) + e.storedSize > fileSize) {
        return "its data (offset " + std::to_string(e.offset) + ", " +
               std::to_string(e.storedSize) + " bytes) runs past the end of the file";
    }
    if (e.method == kMethodStored && e.storedSize != e.unpackedSize) {
        return "stored as is, but its stored size " + std::to_string(e.storedSize) +
               " differs from its size " + std::to_string(e.unpackedSize);
    }
    if (e.unpackedSize > kMaxArchiveEntrySize) {
        return "claims " + std::to_string(e.unpackedSize) + " bytes, more than the " +
               std::to_string(kMaxArchiveEntrySize) + " an entry may hold";
    }
    return "";
}

} // namespace

// The whole directory is checked against the file's size before a line is printed, so a
// damaged archive or a file that is none gives one error and no listing.
int RunList(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return Fail(kExitUsage, "list needs exactly one ARCHIVE");
    }
    const std::string& path = args[0];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    struct stat st {};
    if (f == nullptr || ::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string why = f == nullptr ? std::strerror(errno) : "not a regular file";
        if (f != nullptr) {
            std::fclose(f);
        }
        return Fail(kExitError, path + ": " + why);
    }
    const std::uint64_t fileSize = std::uint64_t(st.st_size);
    std::uint8_t headerBytes[kHeaderSize];
    if (std::fread(headerBytes, 1, kHeaderSize, f) != kHeaderSize) {
        std::fclose(f);
        return Fail(kExitError, path + ": shorter than an archive header");
    }
    const ArchiveHeader header = ParseArchiveHeader(headerBytes);
    const std::uint64_t room = (fileSize - kHeaderSize) / kEntrySize;
    if (header.entryCount > 0 && std::uint64_t(header.entryCount) > room) {
        std::fclose(f);
        return Fail(kExitError, path + ": the header claims " + std::to_string(header.entryCount) +
                                    " entries, but the " + std::to_string(fileSize) +
                                    "-byte file has room for " + std::to_string(room) + " at most");
    }
    const std::size_t count = header.entryCount > 0 ? std::size_t(header.entryCount) : 0;
    std::vector<std::uint8_t> directory(count * kEntrySize);
    const bool complete = std::fread(directory.data(), 1, directory.size(), f) == directory.size();
    std::fclose(f);
    if (!complete) {
        return Fail(kExitError, path + ": the directory cannot be read to its end");
    }
    std::vector<ArchiveEntry> entries;
    for (std::int32_t i = 0; i < header.entryCount; ++i) {
        std::uint8_t entryBytes[kEntrySize];
        std::memcpy(entryBytes, directory.data() + kEntrySize * std::size_t(i), kEntrySize);
        entries.push_back(ParseArchiveEntry(entryBytes));
        const std::string fault = EntryFault(entries.back(), fileSize);
        if (!fault.empty()) {
            return Fail(kExitError, path + ": entry " + std::to_string(i) + " \"" +
                                        PrintableName(entries.back()) + "\": " + fault);
        }
    }
    for (const ArchiveEntry& e : entries) {
        std::printf("%s\t%d\t%u\t%u\t%u\n", PrintableName(e).c_str(), int(e.method),
                    unsigned(e.storedSize), unsigned(e.unpackedSize), unsigned(e.offset));
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        return Fail(kExitError, std::string("standard output: ") + std::strerror(errno));
    }
    return kExitOk;
}

} // namespace kelvarn::pack
