// A film read back through FFmpeg's libraries, as a player would read it: its streams, the
// sound's packets as stored, every picture decoded to RGB and the sound decoded to samples,
// each placed in time from the first picture's timestamp on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvarn::filmtest {

// Rows of width R, G, B bytes.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

struct FilmContents {
    std::string container; // the demuxer's name, e.g. "mov,mp4,m4a,3gp,3g2,mj2" or "matroska,webm"
    double duration = 0;   // the container's, in seconds

    // The picture stream.
    std::string videoCodec, pixelFormat;
    int width = 0, height = 0;
    std::string primaries, transfer, matrix, range;
    double frameRate = 0;      // the stream's average rate
    double videoDuration = 0;  // from the first picture to the end of the last, in seconds
    std::vector<double> times; // of each picture in presentation order, from the first
    std::vector<RgbPicture> pictures;

    // The sound stream, if any.
    bool hasSound = false;
    std::string audioCodec;
    int sampleRate = 0, channels = 0;
    std::vector<std::vector<uint8_t>> soundPackets; // as stored, in order
    double soundStart = 0;   // time of the first decoded sample, relative to the first picture
    std::vector<float> left; // decoded, the left channel, from soundStart on
};

// Reads the whole film; `decode` false leaves pictures and samples out. False, with a reason.
bool ReadFilm(const std::string& path, bool decode, FilmContents& out, std::string& error);

// Peak signal-to-noise ratio of two pictures of the same size over all three channels, in dB.
double Psnr(const RgbPicture& a, const RgbPicture& b);

} // namespace kelvarn::filmtest
