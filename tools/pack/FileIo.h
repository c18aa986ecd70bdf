// Whole-file reading and writing for kelvarn-pack; false with a one-line reason on failure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvarn::pack {

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxSize,
                   std::string& error);

// Writes through a temporary file beside path and renames it, so a failure never leaves a
// half-written file behind. "-" writes to stdout.
bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string& error);

} // namespace kelvarn::pack
