// What the device tells of a driver from its strings, on every flavour.
#include "platform/d3d8/gl/gl_context.h"

namespace kelvarn::gl {

bool IsCpuRenderer(const std::string& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software"}) {
        if (renderer.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace kelvarn::gl
