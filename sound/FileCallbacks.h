// The file callbacks the sound library reads the music through: the C runtime's buffered
// files. The handle is the FILE pointer; 0 means the file could not be opened.
#pragma once

void* FileOpen(const char* name);
void FileClose(void* handle);
// Reads up to `size` bytes; returns how many were read (0 for a size of 0 or less).
int FileRead(void* buffer, int size, void* handle);
// `mode` is SEEK_SET, SEEK_CUR or SEEK_END; returns 0 on success.
int FileSeek(void* handle, int position, signed char mode);
int FileTell(void* handle);
