// The five file callbacks the library reads through, with stdio ones as the default.
#pragma once

#include "platform/fsound/fsound.h"

namespace kelvarn::fsound {

struct FileCallbacks {
    FSOUND_OPENCALLBACK open;
    FSOUND_CLOSECALLBACK close;
    FSOUND_READCALLBACK read;
    FSOUND_SEEKCALLBACK seek;
    FSOUND_TELLCALLBACK tell;
};

// The C runtime's buffered files, used until a program installs its own callbacks.
FileCallbacks DefaultFileCallbacks();

} // namespace kelvarn::fsound
