#include "tools/render/MusicTrack.h"

#include "tools/render/FfmpegLog.h"
#include "tools/render/FfmpegSupport.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include <algorithm>

namespace kelvarn::render {

void PacketDeleter::operator()(AVPacket* p) const {
    av_packet_free(&p);
}

void CodecParametersDeleter::operator()(AVCodecParameters* p) const {
    avcodec_parameters_free(&p);
}

namespace {

struct InputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

bool IsMpegAudio(AVCodecID id) {
    return id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP1;
}

// The samples the demuxer asks the decoder to drop at the start (the encoder's delay from a
// LAME header; 0 without one).
int64_t StartSkip(const AVPacket& first) {
    size_t size = 0;
    const uint8_t* data = av_packet_get_side_data(&first, AV_PKT_DATA_SKIP_SAMPLES, &size);
    return data && size >= 4 ? int64_t{AV_RL32(data)} : 0;
}

} // namespace

std::unique_ptr<MusicTrack> MusicTrack::Read(const std::string& path, std::string& error) {
    CatchFfmpegLog();
    ClearFfmpegError();
    const AVInputFormat* mpeg = av_find_input_format("mp3");
    if (!mpeg) {
        error = "FFmpeg's libavformat has no MPEG audio demuxer";
        return nullptr;
    }
    // "file:" keeps a name with a colon from being taken for another protocol.
    Dictionary options;
    options.set("protocol_whitelist", "file");
    AVFormatContext* opened = nullptr;
    int rc = avformat_open_input(&opened, ("file:" + path).c_str(), mpeg, &options.entries);
    if (rc < 0) {
        error = path + ": " + LastFfmpegError(rc);
        return nullptr;
    }
    std::unique_ptr<AVFormatContext, InputDeleter> input(opened);
    rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0 || input->nb_streams != 1 || !IsMpegAudio(input->streams[0]->codecpar->codec_id) ||
        input->streams[0]->codecpar->sample_rate <= 0) {
        error = path + ": not an MPEG audio file";
        return nullptr;
    }
    const AVStream* stream = input->streams[0];

    auto track = std::unique_ptr<MusicTrack>(new MusicTrack());
    track->parameters_.reset(avcodec_parameters_alloc());
    if (!track->parameters_ ||
        avcodec_parameters_copy(track->parameters_.get(), stream->codecpar) < 0) {
        error = "out of memory";
        return nullptr;
    }
    track->sampleRate_ = static_cast<uint32_t>(stream->codecpar->sample_rate);
    const AVRational samples{1, stream->codecpar->sample_rate};

    int64_t at = 0;
    for (;;) {
        PacketPtr packet(av_packet_alloc());
        if (!packet) {
            error = "out of memory";
            return nullptr;
        }
        rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF) {
            break;
        }
        if (rc < 0) {
            error = path + ": " + AvErrorText(rc);
            return nullptr;
        }
        int64_t length = packet->duration > 0
                             ? av_rescale_q(packet->duration, stream->time_base, samples)
                             : int64_t{stream->codecpar->frame_size};
        if (length <= 0) {
            error = path + ": an MPEG audio frame of unknown length";
            return nullptr;
        }
        if (track->frames_.empty()) {
            at = -StartSkip(*packet);
        }
        av_packet_free_side_data(packet.get());
        packet->pts = packet->dts = AV_NOPTS_VALUE;
        packet->pos = -1;
        track->frames_.push_back(TrackFrame{std::move(packet), at, length});
        at += length;
    }
    if (track->frames_.empty()) {
        error = path + ": no MPEG audio frames";
        return nullptr;
    }
    return track;
}

int64_t MusicTrack::length() const {
    return frames_.empty() ? 0 : frames_.back().start + frames_.back().samples;
}

std::span<const TrackFrame> MusicTrack::span(int64_t from, int64_t length, size_t lead) const {
    const int64_t to = from + length;
    // The first frame that ends after `from`, and the first that starts at or after `to`.
    auto first = std::partition_point(frames_.begin(), frames_.end(), [&](const TrackFrame& f) {
        return f.start + f.samples <= from;
    });
    auto end = std::partition_point(first, frames_.end(),
                                    [&](const TrackFrame& f) { return f.start < to; });
    if (first == end) {
        return {};
    }
    first -= static_cast<ptrdiff_t>(std::min<size_t>(lead, first - frames_.begin()));
    return {first, end};
}

} // namespace kelvarn::render
