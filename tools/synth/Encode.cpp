#include "tools/synth/Encode.h"

#include "tools/fileio/FileIo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <lame.h>

namespace kelvarn::synth {

namespace {

struct LameCloser {
    void operator()(lame_global_flags* g) const { lame_close(g); }
};

} // namespace

bool WriteMp3(const Bus& mix, int kbps, const std::string& path, std::string& error) {
    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) {
        error = "cannot start the MP3 encoder";
        return false;
    }
    lame_set_in_samplerate(lame.get(), kSampleRate);
    lame_set_out_samplerate(lame.get(), kSampleRate);
    lame_set_num_channels(lame.get(), 2);
    lame_set_mode(lame.get(), JOINT_STEREO);
    lame_set_brate(lame.get(), kbps);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_quality(lame.get(), 3);
    lame_set_bWriteVbrTag(lame.get(), 0);
    if (lame_init_params(lame.get()) < 0) {
        error = "the MP3 encoder refused its settings";
        return false;
    }
    fileio::OutputFile f;
    if (!f.open(path, error)) {
        return false;
    }
    const size_t chunk = 8192;
    std::vector<unsigned char> out(chunk * 5 / 4 + 7200);
    for (size_t at = 0; at < mix.size(); at += chunk) {
        int n = int(std::min(chunk, mix.size() - at));
        int bytes = lame_encode_buffer_ieee_float(lame.get(), mix.l.data() + at, mix.r.data() + at,
                                                  n, out.data(), int(out.size()));
        if (bytes < 0) {
            error = "the MP3 encoder failed (code " + std::to_string(bytes) + ")";
            return false;
        }
        f.write(out.data(), size_t(bytes)); // a failure is told by commit()
    }
    int bytes = lame_encode_flush(lame.get(), out.data(), int(out.size()));
    if (bytes < 0) {
        error = "the MP3 encoder failed to finish (code " + std::to_string(bytes) + ")";
        return false;
    }
    f.write(out.data(), size_t(bytes));
    return f.commit(error);
}

bool WriteWav(const Bus& mix, const std::string& path, std::string& error) {
    std::vector<uint8_t> b;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    uint32_t dataBytes = uint32_t(mix.size() * 4);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(2);
    put32(kSampleRate);
    put32(kSampleRate * 4);
    put16(4);
    put16(16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(dataBytes);
    for (size_t i = 0; i < mix.size(); ++i)
        for (float v : {mix.l[i], mix.r[i]})
            put16(uint32_t(int32_t(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f))) & 0xFFFF);
    return fileio::WriteWholeFile(path, b, error);
}

} // namespace kelvarn::synth
