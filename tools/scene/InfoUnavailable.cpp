// Stands in for the info command while the engine's loader or the software device is not part
// of the build.
#include "tools/scene/Commands.h"

#include <cstdio>

namespace kelvarn::scenec {

int RunInfo(int, char**) {
    std::fputs("kelvarn-scene: info needs the engine library and the software device, which this "
               "build lacks\n",
               stderr);
    return 1;
}

} // namespace kelvarn::scenec
