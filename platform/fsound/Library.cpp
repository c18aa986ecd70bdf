// The FSOUND calls that are the same in every flavour: file callbacks, output type, drivers and
// mixer type.
#include "platform/fsound/Library.h"

#include "platform/win32/wintypes.h"

#include <algorithm>
#include <cstdio>

namespace kelvarn::fsound {

bool Library::isOpen(const FSOUND_STREAM* stream) const {
    return stream && std::find(streams.begin(), streams.end(), stream) != streams.end();
}

void Library::forget(FSOUND_STREAM* stream) {
    streams.erase(std::find(streams.begin(), streams.end(), stream));
}

void Library::closed() {
    streams.clear();
    listed = false;
    initialised = false;
}

Library& Lib() {
    static Library* library = new Library;
    return *library;
}

void ListDrivers(Library& lib) {
    FillDriverTable(lib.drivers, OutputDeviceNames());
    lib.listed = true;
}

bool CanMix(int mixrate, int channels) {
    if (mixrate < 4000 || mixrate > 192000 || channels < 1 || channels > kMaxChannels) {
        std::fprintf(stderr, "fsound: no sound: cannot mix %d channels at %d Hz\n", channels,
                     mixrate);
        return false;
    }
    return true;
}

} // namespace kelvarn::fsound

using kelvarn::fsound::Lib;
using kelvarn::fsound::Library;

signed char F_API FSOUND_File_SetCallbacks(FSOUND_OPENCALLBACK useropen,
                                           FSOUND_CLOSECALLBACK userclose,
                                           FSOUND_READCALLBACK userread,
                                           FSOUND_SEEKCALLBACK userseek,
                                           FSOUND_TELLCALLBACK usertell) {
    Library& lib = Lib();
    if (useropen && userclose && userread && userseek && usertell)
        lib.files = {useropen, userclose, userread, userseek, usertell};
    else
        lib.files = kelvarn::fsound::DefaultFileCallbacks();
    return TRUE;
}

signed char F_API FSOUND_SetOutput(int outputtype) {
    return outputtype == FSOUND_OUTPUT_WINMM && !Lib().initialised;
}

int F_API FSOUND_GetNumDrivers() {
    Library& lib = Lib();
    ListDrivers(lib);
    return lib.drivers.count;
}

const char* F_API FSOUND_GetDriverName(int id) {
    Library& lib = Lib();
    if (!lib.listed)
        ListDrivers(lib);
    if (id < 0 || id >= lib.drivers.count)
        return nullptr;
    return lib.drivers.names[id];
}

signed char F_API FSOUND_SetDriver(int driver) {
    Library& lib = Lib();
    if (lib.initialised)
        return FALSE;
    if (!lib.listed)
        ListDrivers(lib);
    // With no device listed, driver 0 is the default device.
    if (driver != 0 && (driver < 0 || driver >= lib.drivers.count)) {
        std::fprintf(stderr, "fsound: sound driver %d does not exist; the default driver is used\n",
                     driver);
        lib.driver = 0;
        return FALSE;
    }
    lib.driver = driver;
    return TRUE;
}

signed char F_API FSOUND_SetMixer(int mixer) {
    return mixer >= FSOUND_MIXER_AUTODETECT && mixer <= FSOUND_MIXER_QUALITY_MMXP6;
}
