// Making a software backend, for the front: the one name of the software device the front
// knows, so that no worker thread or rasterizer type reaches the front's files.
#pragma once

#include "platform/d3d8/backend.h"

#include <memory>

namespace kelvarn::sw {

// A software backend with `threads` render threads (0: one per core).
std::unique_ptr<d3d8::Backend> CreateSoftwareBackend(unsigned threads);

} // namespace kelvarn::sw
