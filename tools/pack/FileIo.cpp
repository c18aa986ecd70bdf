/*
 * Moves whole files between disk and memory for the pack commands. Reading collects a file block
 * by block under a byte limit set by the caller; writing fills a temporary file and then renames
 * it onto the target, or sends the bytes to stdout. The two functions share no state, and both
 * answer false with the reason in error.
 */
#include "tools/pack/FileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace kelvarn::pack {

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxSize,
                   std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = path + ": " +
                (std::filesystem::exists(path, ec) ? "not a regular file" : "no such file");
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    std::uint8_t block[1 << 16];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) {
        // Checked before the block is added, so bytes never grows past maxSize; a file of exactly
        // maxSize bytes is accepted.
        if (bytes.size() + got > maxSize) {
            std::fclose(f);
            error = path + ": larger than " + std::to_string(maxSize) + " bytes";
            return false;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    // fread returns 0 at the end of the file and on an error alike, so the stream has to be asked,
    // and before it is closed.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string& error) {
    if (path == "-") {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            error = "cannot write to stdout";
            return false;
        }
        return true;
    }
    // Being in the same folder keeps the rename within one file system, and the process id keeps
    // two running copies from sharing a temporary file.
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a failed write; its own result
    // counts because buffered bytes may reach the disk only here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        // The message is built before remove, which could overwrite the errno left by rename.
        error = path + ": " + (ok ? std::strerror(errno) : "write error");
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace kelvarn::pack
