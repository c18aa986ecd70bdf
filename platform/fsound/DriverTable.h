// The driver list as the library reports it: SDL's playback device names, in SDL's order,
// kept within the table's fixed size so that callers may copy a name into a 256-byte slot.
#pragma once

#include "platform/fsound/fsound.h"

#include <string>
#include <vector>

namespace kelvarn::fsound {

struct DriverTable {
    int count = 0;
    char names[FSOUND_MAX_DRIVERS][FSOUND_MAX_DRIVER_NAME + 1] = {};
    // The untruncated names, which SDL needs to open a device.
    std::vector<std::string> deviceNames;
};

// Keeps the first FSOUND_MAX_DRIVERS names, each cut to FSOUND_MAX_DRIVER_NAME characters.
void FillDriverTable(DriverTable& table, const std::vector<std::string>& deviceNames);

} // namespace kelvarn::fsound
