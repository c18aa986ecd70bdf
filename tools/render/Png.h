// PNG files from the device's back buffer and from textures.
//
// A file is encoded in memory and written through the checked writer (tools/fileio): it appears
// under its name only once every byte and the close succeeded.
#pragma once

#include <cstdint>
#include <string>

namespace kelvarn::render {

// pixels: height rows of width 32-bit pixels, bytes B, G, R, A in memory, rows pitch bytes
// apart; written as 8-bit RGB. False when the file cannot be written, with "path: reason" in
// error when one is given.
bool WriteBgraAsPng(const std::string& path, const void* pixels, uint32_t width, uint32_t height,
                    uint32_t pitch, std::string* error = nullptr);

// One byte per pixel taken every `step` bytes of each row: written as 8-bit grey.
bool WriteGreyAsPng(const std::string& path, const void* pixels, uint32_t width, uint32_t height,
                    uint32_t pitch, uint32_t step, std::string* error = nullptr);

} // namespace kelvarn::render
