// Fuzz target: any file as the music, read as the demo reads it, through the program's five file
// callbacks (sound/FileCallbacks) into the sound library's MPEG stream: opened, decoded and
// converted to the mixing rate for up to two seconds, rewound, and decoded again. A file that
// is no MPEG audio must be refused, never crash or read out of bounds.
#include "platform/fsound/Stream.h"
#include "sound/FileCallbacks.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr long kMixRate = 44100;
constexpr size_t kFrames = 1024;
constexpr int kMostBuffers = 2 * kMixRate / kFrames; // two seconds of output

bool Play(FSOUND_STREAM& stream, int buffers) {
    static float mix[2 * kFrames];
    for (int i = 0; i < buffers; ++i) {
        if (!stream.render(mix, kFrames, 1.0f)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kelvarn-mp3-fuzz-" + std::to_string(getpid()) + ".mp3";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const kelvarn::fsound::FileCallbacks callbacks{&FileOpen, &FileClose, &FileRead, &FileSeek,
                                                   &FileTell};
    if (FSOUND_STREAM* stream = FSOUND_STREAM::open(path.c_str(), callbacks, kMixRate)) {
        Play(*stream, kMostBuffers);
        stream->rewind();
        Play(*stream, 4);
        delete stream;
    }
    return 0;
}
