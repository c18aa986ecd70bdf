// The command line of kelvarn-render.
#pragma once

#include "platform/d3d8/kelvarn_d3d8.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvarn::render {

struct Options {
    std::string dataDir;
    uint32_t width = 0, height = 0;
    uint32_t firstTick = 1, lastTick = 4500, tickStep = 1;
    std::string outPattern; // empty: no pictures; otherwise one %d conversion for the tick
    bool bench = false;
    bool camera = false;
    std::string dumpTexturesDir; // empty: none
    uint32_t threads = 0;        // 0: one per core
    DeviceKind device = DeviceKind::Software;
    std::string videoPath; // empty: no film; otherwise .mp4 or .mkv
    uint32_t fps = 40;
    uint32_t quality = 18; // the encoder's constant rate factor
    std::string preset = "medium";
    bool quiet = false; // no progress line
    bool help = false;
};

// Parses argv; on a bad command line returns nothing and sets error to one line.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);

// The file name for a tick: the pattern's one conversion (%d, %5d or %05d, any width up to 9)
// replaced by the tick, "%%" by "%". False, with a reason, for any other use of '%'.
bool FormatTickPath(const std::string& pattern, uint32_t tick, std::string& out,
                    std::string& error);

extern const char kUsage[];

} // namespace kelvarn::render
