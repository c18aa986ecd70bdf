#include "tests/film/TestTrack.h"

#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace kelvarn::filmtest {

namespace {

struct LameCloser {
    void operator()(lame_global_flags* g) const { lame_close(g); }
};
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

bool WriteNoiseTrack(const std::string& path, double seconds, std::string& error) {
    constexpr int kRate = 44100;
    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) {
        error = "no MP3 encoder";
        return false;
    }
    lame_set_in_samplerate(lame.get(), kRate);
    lame_set_out_samplerate(lame.get(), kRate);
    lame_set_num_channels(lame.get(), 2);
    lame_set_mode(lame.get(), JOINT_STEREO);
    lame_set_brate(lame.get(), 192);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_bWriteVbrTag(lame.get(), 1);
    lame_set_write_id3tag_automatic(lame.get(), 0);
    if (lame_init_params(lame.get()) < 0) {
        error = "the MP3 encoder refuses its settings";
        return false;
    }
    // Noise shaped by a slowly wandering gain, so that no stretch repeats another.
    const int frames = static_cast<int>(std::lround(seconds * kRate));
    std::vector<float> left(frames), right(frames);
    uint32_t state = 12345;
    for (int i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f;
        const float gain = 0.3f + 0.2f * std::sin(static_cast<float>(i) * 0.0007f);
        left[i] = gain * noise;
        right[i] = -0.5f * left[i];
    }
    std::vector<unsigned char> mp3(static_cast<size_t>(frames) * 5 / 4 + 7200 + 65536);
    int bytes = lame_encode_buffer_ieee_float(lame.get(), left.data(), right.data(), frames,
                                              mp3.data(), static_cast<int>(mp3.size()));
    const int tail = bytes < 0 ? -1
                               : lame_encode_flush(lame.get(), mp3.data() + bytes,
                                                   static_cast<int>(mp3.size()) - bytes);
    if (bytes < 0 || tail < 0) {
        error = "the MP3 encoder failed";
        return false;
    }
    bytes += tail;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file || std::fwrite(mp3.data(), 1, static_cast<size_t>(bytes), file.get()) !=
                     static_cast<size_t>(bytes)) {
        error = path + ": cannot be written";
        return false;
    }
    // The info frame, now that the length is known, over the placeholder written first.
    unsigned char tag[2880];
    const size_t tagBytes = lame_get_lametag_frame(lame.get(), tag, sizeof tag);
    if (tagBytes > 0 && tagBytes <= sizeof tag &&
        (std::fseek(file.get(), 0, SEEK_SET) != 0 ||
         std::fwrite(tag, 1, tagBytes, file.get()) != tagBytes)) {
        error = path + ": cannot be written";
        return false;
    }
    if (std::fclose(file.release()) != 0) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

} // namespace kelvarn::filmtest
