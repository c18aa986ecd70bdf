// The one error type of the compiler's passes: a one-line message that names the node,
// primitive or material at fault. The command line prints it and exits with 1.
#pragma once

#include <stdexcept>
#include <string>

namespace kelvarn::scenec {

struct SceneError : std::runtime_error {
    explicit SceneError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace kelvarn::scenec
