/*
 * Wraps the C runtime's file functions in the signatures SoundSystem::init registers with the
 * sound library, passing the FILE pointer through as an opaque handle.
 */
#include "sound/FileCallbacks.h"

#include <cstdio>

void* FileOpen(const char* name) {
    return std::fopen(name, "rb");
}

void FileClose(void* handle) {
    std::fclose(static_cast<FILE*>(handle));
}

int FileRead(void* buffer, int size, void* handle) {
    // A negative size would turn into a huge unsigned count.
    if (size <= 0)
        return 0;
    // With an element size of 1 the result counts bytes, so a short read reports exactly what
    // arrived.
    return static_cast<int>(
        std::fread(buffer, 1, static_cast<size_t>(size), static_cast<FILE*>(handle)));
}

int FileSeek(void* handle, int position, signed char mode) {
    return std::fseek(static_cast<FILE*>(handle), position, static_cast<int>(mode));
}

int FileTell(void* handle) {
    return static_cast<int>(std::ftell(static_cast<FILE*>(handle)));
}
