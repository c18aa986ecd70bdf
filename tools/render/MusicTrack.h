// The demo's music file as its MPEG audio frames, for copying into a film unchanged.
//
// The file is read whole through FFmpeg's MPEG audio demuxer (forced, so no other format is
// probed) from the local file system only. Positions are samples of the music as the demo
// plays it: the decoder's output, less the samples a LAME header says to skip at the start;
// position 0 is what the demo plays when the music starts.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct AVCodecParameters;
struct AVPacket;

namespace kelvarn::render {

struct PacketDeleter {
    void operator()(AVPacket* p) const;
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct CodecParametersDeleter {
    void operator()(AVCodecParameters* p) const;
};

// One frame of the track: its bytes (the packet) and where it sounds.
struct TrackFrame {
    PacketPtr packet;
    int64_t start = 0;   // in samples of the music; negative within the skipped start
    int64_t samples = 0; // the frame's length in samples
};

class MusicTrack {
public:
    // Reads every frame. Nothing, with a one-line reason, when the file cannot be read or holds
    // no MPEG audio.
    static std::unique_ptr<MusicTrack> Read(const std::string& path, std::string& error);

    const AVCodecParameters* parameters() const { return parameters_.get(); }
    uint32_t sampleRate() const { return sampleRate_; }
    const std::vector<TrackFrame>& frames() const { return frames_; }
    // The length of the music in samples (to the end of the last frame).
    int64_t length() const;

    // The frames that sound within [from, from + length) samples of the music, with up to
    // `lead` frames before them that a decoder starting at the first needs to be in step (its
    // bit reservoir and filter bank reach back into the previous frames).
    std::span<const TrackFrame> span(int64_t from, int64_t length, size_t lead) const;

private:
    std::unique_ptr<AVCodecParameters, CodecParametersDeleter> parameters_;
    uint32_t sampleRate_ = 0;
    std::vector<TrackFrame> frames_;
};

} // namespace kelvarn::render
