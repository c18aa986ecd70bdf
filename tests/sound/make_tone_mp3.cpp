// Writes a sine tone as an MP3 file, the fixture of the sound tests.
//
//   make_tone_mp3 OUT.mp3 RATE CHANNELS FREQUENCY SECONDS AMPLITUDE
//
// The file carries a LAME info frame, so a decoder trims the encoder's delay and padding and
// the decoded tone has the exact length asked for.
#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: make_tone_mp3 OUT.mp3 RATE CHANNELS FREQUENCY SECONDS AMPLITUDE\n");
        return 2;
    }
    const char* out = argv[1];
    const int rate = std::atoi(argv[2]);
    const int channels = std::atoi(argv[3]);
    const double frequency = std::atof(argv[4]);
    const double seconds = std::atof(argv[5]);
    const double amplitude = std::atof(argv[6]);
    if (rate <= 0 || (channels != 1 && channels != 2) || frequency <= 0 || seconds <= 0 ||
        amplitude <= 0 || amplitude > 1) {
        std::fprintf(stderr, "make_tone_mp3: bad arguments\n");
        return 2;
    }

    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    // At low bit rates the encoder loses up to half a decibel on a pure tone.
    lame_set_brate(lame, 256);
    lame_set_quality(lame, 2);
    lame_set_bWriteVbrTag(lame, 1);
    lame_set_write_id3tag_automatic(lame, 0);
    if (lame_init_params(lame) < 0) {
        std::fprintf(stderr, "make_tone_mp3: the encoder rejects %d Hz, %d channels\n", rate,
                     channels);
        return 1;
    }

    const int frames = static_cast<int>(std::lround(seconds * rate));
    std::vector<short> pcm(static_cast<size_t>(frames) * channels);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < frames; ++i) {
        const short v = static_cast<short>(
            std::lround(32767.0 * amplitude * std::sin(2 * pi * frequency * i / rate)));
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<size_t>(i) * channels + c] = v;
    }

    std::vector<unsigned char> mp3(static_cast<size_t>(1.25 * frames + 7200) + 65536);
    int bytes = channels == 2 ? lame_encode_buffer_interleaved(lame, pcm.data(), frames, mp3.data(),
                                                               static_cast<int>(mp3.size()))
                              : lame_encode_buffer(lame, pcm.data(), pcm.data(), frames, mp3.data(),
                                                   static_cast<int>(mp3.size()));
    if (bytes < 0) {
        std::fprintf(stderr, "make_tone_mp3: encoding failed (%d)\n", bytes);
        return 1;
    }
    const int tail =
        lame_encode_flush(lame, mp3.data() + bytes, static_cast<int>(mp3.size()) - bytes);
    if (tail < 0) {
        std::fprintf(stderr, "make_tone_mp3: encoding failed (%d)\n", tail);
        return 1;
    }
    bytes += tail;

    FILE* file = std::fopen(out, "wb");
    if (!file) {
        std::fprintf(stderr, "make_tone_mp3: cannot write %s\n", out);
        return 1;
    }
    std::fwrite(mp3.data(), 1, static_cast<size_t>(bytes), file);
    // The info frame, now that the length is known, over the placeholder the encoder wrote.
    unsigned char tag[2880];
    const size_t tagBytes = lame_get_lametag_frame(lame, tag, sizeof tag);
    if (tagBytes > 0 && tagBytes <= sizeof tag) {
        std::fseek(file, 0, SEEK_SET);
        std::fwrite(tag, 1, tagBytes, file);
    }
    const bool ok = std::fclose(file) == 0;
    lame_close(lame);
    if (!ok) {
        std::fprintf(stderr, "make_tone_mp3: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
