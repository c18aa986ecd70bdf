#include "platform/win32/internal.h"
#include "platform/win32/kelvarn_win32.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using kelvarn::win32::ExecutablePath;

namespace {

struct ModuleRecord {
    int unused;
};
ModuleRecord gModule{};

std::string& folder() {
    static std::string f = [] {
        std::string path = ExecutablePath();
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            return std::string();
        }
        return slash == 0 ? std::string("/") : path.substr(0, slash);
    }();
    return f;
}

} // namespace

namespace kelvarn {

const char* ExecutableFolder() {
    return folder().c_str();
}

bool EnterExecutableFolder() {
    const std::string& dir = folder();
    if (dir.empty()) {
        std::fprintf(stderr, "kelvarn: cannot find the executable's folder\n");
        return false;
    }
    if (chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "kelvarn: cannot enter %s: %s\n", dir.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace kelvarn

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    return lpModuleName ? nullptr : reinterpret_cast<HMODULE>(&gModule);
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    if (!lpFilename || nSize == 0 || (hModule && hModule != reinterpret_cast<HMODULE>(&gModule))) {
        return 0;
    }
    std::string path = ExecutablePath();
    DWORD n = (DWORD)std::min<size_t>(path.size(), nSize - 1);
    std::memcpy(lpFilename, path.data(), n);
    lpFilename[n] = '\0';
    return n;
}
