// kelvarn-pack create: packs files into a new archive, each with the method chosen for it.
#include "archive/ArchiveEncode.h"
#include "archive/DataArchive.h"
#include "archive/MemoryDecode.h"
#include "tools/fileio/FileIo.h"
#include "tools/pack/PackCommands.h"

#include <cstdio>
#include <filesystem>

namespace kelvarn::pack {

namespace {

using namespace kelvarn::archive;
using kelvarn::fileio::ReadWholeFile;
using kelvarn::fileio::WriteWholeFile;

// Lies outside the real method numbers 0 to 2, so one int can hold either a method or the wish to
// try them all.
constexpr int kBest = -1;

// One file from the command line. method is the setting in force when the file was named, so a
// later --method leaves it alone.
struct InputFile {
    std::string path;
    std::string name;
    int method;
};

bool DecodesBack(std::span<const std::uint8_t> stored, int method,
                 std::span<const std::uint8_t> original) {
    if (method == kMethodStored) {
        return std::equal(stored.begin(), stored.end(), original.begin(), original.end());
    }
    std::vector<std::uint8_t> out(original.size());
    std::uint64_t missing = 0;
    std::uint64_t n = method == kMethodLzss ? DecodeLzssBuffer(stored, out)
                                            : DecodeLzariBuffer(stored, out, &missing);
    return n == original.size() && missing == 0 &&
           std::equal(out.begin(), out.end(), original.begin());
}

const char* MethodName(int method) {
    return method == kMethodStored ? "stored" : method == kMethodLzss ? "LZSS" : "LZARI";
}

} // namespace

int RunCreate(const std::vector<std::string>& args) {
    if (args.empty()) {
        return Fail(kExitUsage, "create needs OUT.dat and at least one FILE");
    }
    const std::string out = args[0];
    if (out.size() > 1 && out[0] == '-') {
        return Fail(kExitUsage, "create needs OUT.dat before any option, not " + out);
    }
    std::vector<InputFile> inputs;
    int method = kBest;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--method") {
            if (i + 1 == args.size()) {
                return Fail(kExitUsage, "--method needs 0, 1, 2 or best");
            }
            const std::string& m = args[++i];
            if (m == "0" || m == "1" || m == "2") {
                // The test above admits only these three one-character strings, so the subtraction
                // gives 0, 1 or 2.
                method = m[0] - '0';
            } else if (m == "best") {
                method = kBest;
            } else {
                return Fail(kExitUsage, "--method " + m + ": expected 0, 1, 2 or best");
            }
            continue;
        }
        if (a.size() > 1 && a[0] == '-') {
            return Fail(kExitUsage, "unknown option " + a);
        }
        // Only the base name goes into the archive, so files from different folders can clash. A
        // path that ends in a slash has an empty base name and is refused here.
        std::string name = std::filesystem::path(a).filename().string();
        if (name.empty() || name.size() > kMaxNameLength) {
            return Fail(kExitError, a + ": entry name \"" + name + "\" must be 1 to 15 bytes");
        }
        for (const InputFile& earlier : inputs) {
            // copy adds no terminator; the zeroed array supplies it, which relies on the length
            // check made before the name was added. With that, a/x.bmp followed by b/X.BMP is
            // refused.
            char field[kNameField] = {};
            earlier.name.copy(field, earlier.name.size());
            if (ArchiveNamesEqual(field, name.c_str())) {
                return Fail(kExitError, a + ": entry name \"" + name + "\" is already taken by " +
                                            earlier.path + " (names ignore case)");
            }
        }
        inputs.push_back(InputFile{a, name, method});
    }
    if (inputs.empty()) {
        return Fail(kExitUsage, "create needs at least one FILE");
    }

    // The packed entries are kept in memory until the last input has succeeded, so a bad file late
    // in the list ends the command before the output is touched.
    std::vector<PackedEntry> entries;
    std::uint64_t totalIn = 0, totalStored = 0;
    for (const InputFile& in : inputs) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        // The size limit also keeps the cast to 32 bits below from losing anything.
        if (!ReadWholeFile(in.path, bytes, kMaxArchiveEntrySize, error)) {
            return Fail(kExitError, error);
        }
        PackedEntry entry;
        entry.name = in.name;
        entry.unpackedSize = std::uint32_t(bytes.size());
        // The order must stay ascending: with the strict comparison below, that is what gives a
        // tie to the lower method.
        const std::vector<int> candidates =
            in.method == kBest ? std::vector<int>{0, 1, 2} : std::vector<int>{in.method};
        // entry.stored starts out empty, and no candidate is smaller than zero bytes, so the first
        // one needs this flag to be taken. With sizes 1000, 620 and 620 for methods 0, 1 and 2,
        // method 0 is taken first, then replaced by 1, and 2 is passed over.
        bool chosen = false;
        for (int m : candidates) {
            std::vector<std::uint8_t> stored = EncodeEntry(bytes, m);
            // Ties go to the lower method: it decodes faster.
            if (!chosen || stored.size() < entry.stored.size()) {
                // Only a candidate about to be taken is decoded again; a larger one is dropped
                // without that cost.
                if (!DecodesBack(stored, m, bytes)) {
                    return Fail(kExitError,
                                in.path + ": method " + std::to_string(m) +
                                    " does not decode back to the file (encoder fault)");
                }
                entry.stored = std::move(stored);
                entry.method = std::int16_t(m);
                chosen = true;
            }
        }
        totalIn += bytes.size();
        totalStored += entry.stored.size();
        std::printf("%-15s %-6s %10zu -> %10zu\n", entry.name.c_str(), MethodName(entry.method),
                    bytes.size(), entry.stored.size());
        entries.push_back(std::move(entry));
    }

    std::vector<std::uint8_t> archive;
    std::string error;
    // A failed build skips the write, so an existing output file keeps its contents.
    if (!BuildArchive(entries, archive, error) || !WriteWholeFile(out, archive, error)) {
        return Fail(kExitError, error);
    }
    // The byte count is that of the whole archive, while the percentage sets only the entries'
    // stored bytes against the input: 1000 bytes stored in 600 give 60.0%. With nothing but empty
    // files it prints 100.0 and avoids dividing by zero.
    std::printf("%s: %zu entries, %llu bytes packed into %zu (%.1f%% of the files)\n", out.c_str(),
                entries.size(), (unsigned long long)totalIn, archive.size(),
                totalIn ? 100.0 * double(totalStored) / double(totalIn) : 100.0);
    return kExitOk;
}

} // namespace kelvarn::pack
