// kelvarn-pack: writes and reads the demo's data archives (Scene.dat, Textures.dat).
#include "tools/pack/PackCommands.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace {

// Printed as it stands, line breaks included. The limits in it are plain text and do not follow
// the constants that RunCreate checks against, such as kMaxNameLength, so a change there needs one
// here.
constexpr const char* kHelp =
    R"(usage: kelvarn-pack create OUT.dat [--method 0|1|2|best] FILE...
       kelvarn-pack list ARCHIVE
       kelvarn-pack extract ARCHIVE NAME [-o FILE]
       kelvarn-pack --help

create   writes a new archive holding each FILE as one entry, in the order given. The entry's
         name is the file's base name: at most 15 bytes, and no two names may be equal but for
         the case of ASCII letters. Files are at most 256 MiB.
         --method chooses how the files after it are stored, so one archive can mix methods:
           0     stored as is
           1     LZSS (4 KiB window, matches of 3 to 18 bytes)
           2     LZARI (LZSS with arithmetic coding, matches of 3 to 60 bytes)
           best  the smallest of the three (the default)
         e.g. create Textures.dat --method 0 a.bmp --method 2 b.bmp c.bmp --method 1 d.bmp
         Every packed entry is decoded again and compared with its file before it is written.
list     prints one line per directory entry, tab-separated:
         name, method, stored size, unpacked size, offset
extract  unpacks entry NAME (any case of ASCII letters) through the demo's own reader into
         FILE, or into NAME in the current directory; "-o -" writes to stdout. Whatever the
         reader reports (no such entry, a damaged entry) is an error and nothing is written.

Exit codes: 0 success, 1 bad input (a file, an archive, a name not found), 2 bad command line.
Errors are one line on stderr.
)";

} // namespace

int main(int argc, char** argv) {
    using namespace kelvarn::pack;
    // Turns an exception from any command, such as a failed allocation, into the usual one-line
    // error and exit code 1 instead of ending the process abnormally.
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (args.empty()) {
            return Fail(kExitUsage, "no command; see kelvarn-pack --help");
        }
        // Has to be a copy: the erase below shifts the remaining arguments down, and a reference
        // would then name the wrong one. The check above makes front() valid.
        const std::string command = args.front();
        args.erase(args.begin());
        // Help that was asked for goes to stdout with code 0, while a wrong command line goes to
        // stderr with code 2. It is recognised only as the first word; "create --help" reaches
        // RunCreate, which rejects it as an option in place of OUT.dat.
        if (command == "--help" || command == "-h" || command == "help") {
            std::cout << kHelp;
            return kExitOk;
        }
        if (command == "create") {
            return RunCreate(args);
        }
        if (command == "list") {
            return RunList(args);
        }
        if (command == "extract") {
            return RunExtract(args);
        }
        return Fail(kExitUsage, "unknown command \"" + command + "\"; see kelvarn-pack --help");
    } catch (const std::exception& e) {
        return Fail(kExitError, e.what());
    }
}

namespace kelvarn::pack {

// Returns the code it is given so that a caller can report and leave in one statement. The message
// is an argument and not the format, so a percent sign in a path is printed unchanged.
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "kelvarn-pack: %s\n", message.c_str());
    return code;
}

} // namespace kelvarn::pack
