// Archive entries for test fixtures: (name, bytes) pairs, each encoded with one method, ready for
// kelvarn::archive::BuildArchive.
#pragma once

#include "archive/ArchiveEncode.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline std::vector<kelvarn::archive::PackedEntry>
PackEntries(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries, int method) {
    std::vector<kelvarn::archive::PackedEntry> packed;
    for (const auto& [name, bytes] : entries) {
        kelvarn::archive::PackedEntry e;
        e.name = name;
        e.method = static_cast<int16_t>(method);
        e.unpackedSize = static_cast<uint32_t>(bytes.size());
        e.stored = kelvarn::archive::EncodeEntry(bytes, method);
        packed.push_back(std::move(e));
    }
    return packed;
}
