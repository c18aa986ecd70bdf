// Reading and writing whole files for the tools, with every failure named.
//
// Purpose: a tool exits 0 only when everything asked for was made. Reads refuse what is not a
// regular file (a folder, a device) and anything larger than the caller allows; writes are
// checked to the last byte and the close, and go to a temporary file beside the target that is
// renamed onto it only once complete, so a failed run never leaves a file that looks finished.
//
// Use:
//   std::string error;
//   std::vector<uint8_t> bytes;
//   if (!ReadWholeFile(path, bytes, kLimit, error)) { fail(error); }   // "path: reason"
//   if (!WriteWholeFile(out, bytes, error)) { fail(error); }
// or, for output made piece by piece:
//   OutputFile f;
//   if (!f.open(out, error)) ...; f.write(p, n); ...; if (!f.commit(error)) ...
// An OutputFile destroyed without a successful commit removes its temporary file.
//
// Targets that exist and are not regular files (/dev/null, /dev/full, a pipe) are written in
// place, since a rename would replace the device; "-" is standard output. Through a symbolic
// link, the file it names is replaced and the link kept. The temporary file is
// ".NAME.XXXXXX" in the target's folder, made with O_EXCL; the finished file gets the mode a new
// file would get (0666 less the umask).
//
// Limits: POSIX only; the temporary file needs room in the target's folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvarn::fileio {

// False with "path: reason" in error when path is missing, not a regular file, larger than
// maxSize bytes or cannot be read to its end.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxSize,
                   std::string& error);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts writing path. False with "path: reason" when nothing can be written there.
    bool open(const std::string& path, std::string& error);
    // Appends n bytes; after the first failure nothing more is written and commit() fails.
    bool write(const void* data, std::size_t n);
    // Closes the file and, for a regular target, renames the temporary file onto it. False with
    // "path: reason" (e.g. "No space left on device") when any write or the close failed; the
    // temporary file is then removed and the target left as it was.
    bool commit(std::string& error);

    const std::string& path() const { return path_; }
    // Where the bytes go until commit(): the temporary file, or the target itself when it is
    // written in place. A library that opens files by name (a muxer) can write there instead of
    // through write(), and close it before commit().
    const std::string& writePath() const { return temporary_.empty() ? path_ : temporary_; }

private:
    void discard();

    std::string path_;
    std::string temporary_; // empty when writing in place
    std::string renameTo_;  // path, or the file a symbolic link there names
    int fd_ = -1;
    bool ownsFd_ = false;
    int firstErrno_ = 0;
};

// open, one write, commit.
bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string& error);

} // namespace kelvarn::fileio
