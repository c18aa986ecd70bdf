// What the two flavours of the FSOUND calls keep and do alike: the file callbacks, the driver
// list and the driver chosen, the SFX master volume, whether the library is up, and the open
// streams. Library.cpp makes the calls that need nothing more; each flavour keeps its output
// beside this and names its drivers (FSound.cpp: SDL's playback devices; WebSound.cpp: the
// browser's audio output).
#pragma once

#include "platform/fsound/DriverTable.h"
#include "platform/fsound/FileIo.h"
#include "platform/fsound/fsound.h"

#include <string>
#include <vector>

namespace kelvarn::fsound {

constexpr int kMaxChannels = 4096; // software channels FSOUND_Init takes

struct Library {
    FileCallbacks files = DefaultFileCallbacks();
    int driver = 0;
    int masterVolume = 255;
    bool listed = false;
    DriverTable drivers;
    bool initialised = false;
    std::vector<FSOUND_STREAM*> streams; // open, in the order they were opened

    bool isOpen(const FSOUND_STREAM* stream) const;
    // Takes an open stream off the list; the flavour deletes it.
    void forget(FSOUND_STREAM* stream);
    // What FSOUND_Close leaves: no stream, not initialised, the drivers to be listed anew. The
    // callbacks, the driver chosen and the master volume stay.
    void closed();
};

// The one library, never destroyed: an audio thread left running at exit must not find it gone.
Library& Lib();

// The flavour's output devices, in its order, by the names that open them.
std::vector<std::string> OutputDeviceNames();

// Lists the drivers (again, if they were listed before).
void ListDrivers(Library& lib);

// Whether FSOUND_Init can mix `channels` software channels at `mixrate`; says why not on
// stderr.
bool CanMix(int mixrate, int channels);

} // namespace kelvarn::fsound
