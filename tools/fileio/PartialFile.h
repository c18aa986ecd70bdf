// A file written under a temporary name in the folder of its final name, which it takes only
// once it is complete: whatever stops the writing (a full disk, an encoder fault, an interrupt)
// leaves nothing under the final name, and an older file there stays as it was until the new
// one replaces it in one step.
//
// The temporary file is ".NAME.XXXXXX" beside NAME, created by mkstemp (so it is new and ours)
// with the permissions a new file would get. While one exists, SIGINT, SIGTERM and SIGHUP
// remove it before the process ends as the signal would end it.
//
// Every file a tool writes goes through one: OutputFile (FileIo.h) for whole files and streams,
// and the film writer, which hands the descriptor to its muxer.
#pragma once

#include <filesystem>
#include <string>

namespace kelvarn::fileio {

class PartialFile {
public:
    PartialFile() = default;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile(); // removes the temporary file unless it was committed

    // Creates the temporary file for `final`. False, with a one-line reason, when the folder
    // does not exist or cannot be written, or `final` names a folder.
    bool create(const std::filesystem::path& final, std::string& error);

    int fd() const { return fd_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }

    // Writes the file through to the disk, closes it and renames it to the final name.
    bool commit(std::string& error);

private:
    void discard();

    std::filesystem::path final_;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

} // namespace kelvarn::fileio
