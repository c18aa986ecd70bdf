// kelvarn-pack list: the directory of an archive, one tab-separated line per entry.
#include "archive/ArchiveFormat.h"
#include "tools/pack/PackCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

} // namespace

// Reads the header and then the directory in one forward pass. The offsets are printed but not
// followed, so damage in the packed data does not show here.
int RunList(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return Fail(kExitUsage, "list needs exactly one ARCHIVE");
    }
    const std::string& path = args[0];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return Fail(kExitError, path + ": " + std::strerror(errno));
    }
    std::uint8_t headerBytes[kHeaderSize];
    if (std::fread(headerBytes, 1, kHeaderSize, f) != kHeaderSize) {
        std::fclose(f);
        return Fail(kExitError, path + ": shorter than an archive header");
    }
    const ArchiveHeader header = ParseArchiveHeader(headerBytes);
    // An entry count of zero prints nothing and still succeeds.
    for (std::int32_t i = 0; i < header.entryCount; ++i) {
        std::uint8_t entryBytes[kEntrySize];
        if (std::fread(entryBytes, 1, kEntrySize, f) != kEntrySize) {
            std::fclose(f);
            // The entries read so far stay in the listing; flushing puts them ahead of the error
            // line when stdout and stderr go to the same place.
            std::fflush(stdout);
            return Fail(kExitError, path + ": directory ends after " + std::to_string(i) + " of " +
                                        std::to_string(header.entryCount) + " entries");
        }
        const ArchiveEntry e = ParseArchiveEntry(entryBytes);
        // The casts make each argument the type its conversion expects. The field order is the one
        // the help text promises, so the two change together.
        std::printf("%s\t%d\t%u\t%u\t%u\n", PrintableName(e).c_str(), int(e.method),
                    unsigned(e.storedSize), unsigned(e.unpackedSize), unsigned(e.offset));
    }
    std::fclose(f);
    return kExitOk;
}

} // namespace kelvarn::pack
