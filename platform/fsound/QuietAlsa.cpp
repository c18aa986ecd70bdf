/*
 * Swaps ALSA's error handler for an empty one while an object lives, looking the library and its
 * setter up at run time.
 */
#include "platform/fsound/QuietAlsa.h"

#include <dlfcn.h>

namespace {

extern "C" void SilentAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaHandler = int (*)(AlsaHandler);

} // namespace

namespace kelvarn::fsound {

QuietAlsa::QuietAlsa() {
    // RTLD_NOLOAD gives a handle only if the library is already resident, and that handle counts
    // as a reference.
    library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!library_)
        return;
    setHandler_ = dlsym(library_, "snd_lib_error_set_handler");
    if (setHandler_)
        reinterpret_cast<SetAlsaHandler>(setHandler_)(SilentAlsaHandler);
}

QuietAlsa::~QuietAlsa() {
    // Must precede dlclose, while the reference still keeps the setter's code mapped.
    if (setHandler_)
        reinterpret_cast<SetAlsaHandler>(setHandler_)(nullptr);
    if (library_)
        dlclose(library_);
}

} // namespace kelvarn::fsound
