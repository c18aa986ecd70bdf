// The module, files and the working directory: GetModuleFileNameA reads the running executable's
// path from the system (ExecutablePath); the file calls are thin over stat and chdir.
#include "platform/win32/internal.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ModuleRecord {
    int unused;
};
// Only the address is used, as the program's module handle.
ModuleRecord gModule{};

} // namespace

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    return lpModuleName ? nullptr : reinterpret_cast<HMODULE>(&gModule);
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    if (!lpFilename || nSize == 0 || (hModule && hModule != reinterpret_cast<HMODULE>(&gModule))) {
        return 0;
    }
    std::string path = kelvarn::win32::ExecutablePath();
    if (path.size() >= nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        return nSize;
    }
    std::memcpy(lpFilename, path.data(), path.size());
    lpFilename[path.size()] = '\0';
    return (DWORD)path.size();
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    struct stat st;
    if (!lpFileName || stat(lpFileName, &st) != 0) {
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    return access(lpFileName, W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
    return lpPathName && chdir(lpPathName) == 0 ? TRUE : FALSE;
}
