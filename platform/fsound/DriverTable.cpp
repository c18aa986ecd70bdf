/*
 * Turns a list of device names into the fixed-size driver table, where one index finds both a
 * device's cut name and its full one.
 */
#include "platform/fsound/DriverTable.h"

#include <algorithm>
#include <cstring>

namespace kelvarn::fsound {

void FillDriverTable(DriverTable& table, const std::vector<std::string>& deviceNames) {
    table.count = static_cast<int>(std::min<size_t>(deviceNames.size(), FSOUND_MAX_DRIVERS));
    table.deviceNames.assign(deviceNames.begin(), deviceNames.begin() + table.count);
    // The copy fills at most FSOUND_MAX_DRIVER_NAME bytes of a slot one byte longer, so this zero
    // fill ends each name.
    std::memset(table.names, 0, sizeof table.names);
    for (int i = 0; i < table.count; ++i) {
        size_t length = std::min<size_t>(deviceNames[i].size(), FSOUND_MAX_DRIVER_NAME);
        std::memcpy(table.names[i], deviceNames[i].data(), length);
    }
}

} // namespace kelvarn::fsound
