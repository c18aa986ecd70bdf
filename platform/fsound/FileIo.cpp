/*
 * Fits the C runtime's file functions to the library's callback signatures, with a FILE pointer
 * travelling as the opaque handle.
 */
#include "platform/fsound/FileIo.h"

#include <cstdio>

namespace kelvarn::fsound {
namespace {

void* StdioOpen(const char* name) {
    return std::fopen(name, "rb");
}
void StdioClose(void* handle) {
    std::fclose(static_cast<FILE*>(handle));
}
int StdioRead(void* buffer, int size, void* handle) {
    // Without this a negative size would become a huge count in the cast to size_t.
    if (size <= 0)
        return 0;
    return static_cast<int>(
        std::fread(buffer, 1, static_cast<size_t>(size), static_cast<FILE*>(handle)));
}
// `mode` reaches fseek unchanged, so callers pass the SEEK_ values; 0 means success.
int StdioSeek(void* handle, int pos, signed char mode) {
    return std::fseek(static_cast<FILE*>(handle), pos, mode);
}
int StdioTell(void* handle) {
    return static_cast<int>(std::ftell(static_cast<FILE*>(handle)));
}

} // namespace

FileCallbacks DefaultFileCallbacks() {
    return {StdioOpen, StdioClose, StdioRead, StdioSeek, StdioTell};
}

} // namespace kelvarn::fsound
