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
// link, the file it names is replaced and the link kept. A file that was there keeps its mode;
// a new one gets the mode any new file would (0666 less the umask). The temporary file is a
// PartialFile (PartialFile.h): ".NAME.XXXXXX" beside the target, made by mkstemp, written
// through to the disk before the rename, and removed on SIGINT, SIGTERM and SIGHUP while it
// exists.
//
// Limits: POSIX only; the temporary file needs room in the target's folder.
#pragma once

#include "tools/fileio/PartialFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

private:
    void discard();

    std::string path_;
    std::unique_ptr<PartialFile> partial_; // for a regular file: the temporary file beside it
    int fd_ = -1;
    bool ownsFd_ = false; // a device opened in place, not standard output
    int firstErrno_ = 0;
};

// open, one write, commit.
bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string& error);

} // namespace kelvarn::fileio
