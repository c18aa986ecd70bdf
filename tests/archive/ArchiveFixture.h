// Helpers shared by the archive tests: a scratch folder, files, and archives built byte by byte.
#pragma once

#include "archive/ArchiveFormat.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace kelvarn::archive::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvarn-archive-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A directory entry with every field chosen by the test, however wrong.
struct RawEntry {
    std::string name; // up to 16 bytes; 16 leaves the field without a terminator
    std::uint32_t offset;
    std::uint32_t storedSize;
    std::uint32_t unpackedSize;
    std::int16_t method;
};

inline constexpr std::uint32_t DataStart(std::size_t entries) {
    return std::uint32_t(kHeaderSize + kEntrySize * entries);
}

// Header with `count`, the entries, then `data` right after the entries written.
inline Bytes RawArchive(std::int32_t count, const std::vector<RawEntry>& entries,
                        const Bytes& data) {
    Bytes out(kHeaderSize + kEntrySize * entries.size());
    ArchiveHeader h{};
    h.entryCount = count;
    std::uint8_t hb[kHeaderSize];
    StoreArchiveHeader(hb, h);
    std::copy(std::begin(hb), std::end(hb), out.begin());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ArchiveEntry e{};
        entries[i].name.copy(e.name, std::min<std::size_t>(entries[i].name.size(), kNameField));
        e.offset = entries[i].offset;
        e.storedSize = entries[i].storedSize;
        e.unpackedSize = entries[i].unpackedSize;
        e.method = entries[i].method;
        std::uint8_t eb[kEntrySize];
        StoreArchiveEntry(eb, e);
        std::copy(std::begin(eb), std::end(eb), out.begin() + std::ptrdiff_t(DataStart(i)));
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) {
        b = std::uint8_t(rng());
    }
    return out;
}

// Words drawn from a small vocabulary, with line breaks: compresses like prose.
inline Bytes TextBytes(std::size_t n, std::uint32_t seed) {
    static const char* const kWords[] = {
        "the ",    "engine ", "draws ", "a ",     "tree ",  "of ",  "light ",  "over ",
        "mirror ", "cloud ",  "while ", "music ", "plays ", "and ", "camera ", "flies.\n"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += kWords[rng() % 16];
    }
    s.resize(n);
    return ToBytes(s);
}

} // namespace kelvarn::archive::test
