#include "tools/fileio/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvarn::fileio {

namespace {

std::string Reason(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

} // namespace

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxSize,
                   std::string& error) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOENT ? path + ": no such file" : Reason(path, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + (S_ISDIR(st.st_mode) ? ": is a folder, not a file" : ": not a regular file");
        return false;
    }
    if (std::uint64_t(st.st_size) > maxSize) {
        ::close(fd);
        error = path + ": " + std::to_string(st.st_size) + " bytes, more than the " +
                std::to_string(maxSize) + " allowed";
        return false;
    }
    bytes.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    // The size may change while the file is read: read to the end, within the limit.
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() >= maxSize) {
                std::uint8_t probe;
                const ssize_t more = ::read(fd, &probe, 1);
                if (more == 0) {
                    break;
                }
                ::close(fd);
                error = more < 0 ? Reason(path, errno)
                                 : path + ": more than the " + std::to_string(maxSize) +
                                       " bytes allowed";
                return false;
            }
            bytes.resize(
                std::min<std::uint64_t>(maxSize, bytes.size() + (bytes.size() >> 1) + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            error = Reason(path, e);
            return false;
        }
        if (n == 0) {
            break;
        }
        got += std::size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    return true;
}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    firstErrno_ = 0;
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        return true;
    }
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error = path + ": is a folder, not a file";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = Reason(path, errno);
            return false;
        }
        ownsFd_ = true;
        return true;
    }
    // Through a symbolic link the file it names is replaced, and the link stays.
    std::string target = path;
    if (exists) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    if (!target.empty() && target.back() == '/') {
        error = path + ": names a folder, not a file";
        return false;
    }
    partial_ = std::make_unique<PartialFile>();
    if (!partial_->create(target, error)) {
        partial_.reset();
        return false;
    }
    fd_ = partial_->fd();
    if (exists) {
        ::fchmod(fd_, st.st_mode & 07777); // a file that was there keeps its mode
    }
    return true;
}

bool OutputFile::write(const void* data, std::size_t n) {
    if (fd_ < 0 || firstErrno_ != 0) {
        return false;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        const ssize_t done = ::write(fd_, p, n);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            firstErrno_ = done < 0 ? errno : EIO;
            return false;
        }
        p += done;
        n -= std::size_t(done);
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (fd_ < 0) {
        error = path_ + ": not open for writing";
        return false;
    }
    const int failure = firstErrno_;
    if (failure != 0) {
        discard();
        error = Reason(path_, failure);
        return false;
    }
    if (partial_) {
        fd_ = -1;
        const bool done = partial_->commit(error);
        partial_.reset();
        return done;
    }
    const int fd = fd_;
    fd_ = -1;
    if (ownsFd_) {
        ownsFd_ = false;
        if (::close(fd) != 0) {
            error = Reason(path_, errno);
            return false;
        }
    }
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0 && ownsFd_) {
        ::close(fd_);
    }
    fd_ = -1;
    ownsFd_ = false;
    partial_.reset(); // removes the temporary file
}

bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string& error) {
    OutputFile out;
    if (!out.open(path, error)) {
        return false;
    }
    out.write(bytes.data(), bytes.size());
    return out.commit(error);
}

} // namespace kelvarn::fileio
