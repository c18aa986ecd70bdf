// Runs one of the project's programs as a process of its own, with an argument vector (no
// shell), and tells how it ended and what it wrote.
//
// The sanitizers' own exit codes are moved off 1 and 2, the tools' error codes, so that a
// sanitizer report under the sanitizer build can never pass for a tool's ordinary failure.
#pragma once

#include "tests/support/RunProgram.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvarn::tooltest {

struct Ended {
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
    std::string out, err;
};

inline std::string ReadText(const std::filesystem::path& file) {
    std::stringstream s;
    s << std::ifstream(file, std::ios::binary).rdbuf();
    return s.str();
}

// Runs program with args in folder cwd, with the display and audio drivers SDL needs none for;
// its stdout goes to stdoutTo when one is given (e.g. /dev/full), and is not kept then.
inline Ended RunToolIn(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd,
                       const std::filesystem::path& stdoutTo = {}) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const char* ubsan = std::getenv("UBSAN_OPTIONS");
    std::vector<std::string> argv = {
        "/usr/bin/env",
        std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "exitcode=86",
        std::string("UBSAN_OPTIONS=") + (ubsan ? std::string(ubsan) + ":" : "") +
            "halt_on_error=1:exitcode=87",
        "SDL_VIDEODRIVER=dummy",
        "SDL_AUDIODRIVER=dummy",
        program};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramRun run = RunProgram(argv, cwd.string(), {}, stdoutTo.string());
    Ended ended;
    // RunProgram gives 128 plus the signal for a program a signal ended.
    ended.signalled = run.code >= 128;
    ended.signal = ended.signalled ? run.code - 128 : 0;
    ended.exitCode = ended.signalled ? -1 : run.code;
    ended.out = run.out;
    ended.err = run.code < 0 ? program + ": cannot be started" : run.err;
    return ended;
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class Scratch {
public:
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvarn-tools-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
    const std::string s = ReadText(file);
    return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace kelvarn::tooltest
