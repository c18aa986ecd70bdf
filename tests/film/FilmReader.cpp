#include "tests/film/FilmReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace kelvarn::filmtest {

namespace {

struct Closer {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
template <typename T> using Owned = std::unique_ptr<T, Closer>;

Owned<AVCodecContext> OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    Owned<AVCodecContext> c(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!c || avcodec_parameters_to_context(c.get(), stream->codecpar) < 0) {
        return nullptr;
    }
    c->pkt_timebase = stream->time_base;
    if (avcodec_open2(c.get(), codec, nullptr) < 0) {
        return nullptr;
    }
    return c;
}

const char* Name(const char* name) {
    return name ? name : "";
}

struct Reader {
    explicit Reader(FilmContents& contents) : out(contents) {}
    FilmContents& out;
    const AVStream* video = nullptr;
    const AVStream* audio = nullptr;
    Owned<AVCodecContext> videoDecoder, audioDecoder;
    Owned<SwsContext> toRgb;
    Owned<AVFrame> frame{av_frame_alloc()};
    std::vector<double> videoTimes; // absolute, seconds
    double firstSoundTime = NAN;

    void takePicture() {
        const AVFrame& f = *frame;
        if (!toRgb) {
            toRgb.reset(sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format),
                                       f.width, f.height, AV_PIX_FMT_RGB24,
                                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                       nullptr, nullptr));
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(toRgb.get(), bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
        }
        RgbPicture p;
        p.width = f.width;
        p.height = f.height;
        p.rgb.resize(size_t(f.width) * f.height * 3);
        uint8_t* planes[1] = {p.rgb.data()};
        const int strides[1] = {f.width * 3};
        sws_scale(toRgb.get(), f.data, f.linesize, 0, f.height, planes, strides);
        out.pictures.push_back(std::move(p));
    }

    void takeSound() {
        const AVFrame& f = *frame;
        if (std::isnan(firstSoundTime)) {
            firstSoundTime = f.best_effort_timestamp == AV_NOPTS_VALUE
                                 ? 0.0
                                 : f.best_effort_timestamp * av_q2d(audio->time_base);
        }
        const auto format = static_cast<AVSampleFormat>(f.format);
        for (int i = 0; i < f.nb_samples; ++i) {
            float v = 0;
            if (format == AV_SAMPLE_FMT_FLTP) {
                v = reinterpret_cast<const float*>(f.data[0])[i];
            } else if (format == AV_SAMPLE_FMT_FLT) {
                v = reinterpret_cast<const float*>(f.data[0])[i * f.ch_layout.nb_channels];
            } else if (format == AV_SAMPLE_FMT_S16P) {
                v = reinterpret_cast<const int16_t*>(f.data[0])[i] / 32768.0f;
            }
            out.left.push_back(v);
        }
    }

    // Sends a packet (nullptr: the end) and takes every frame that comes out.
    void decode(AVCodecContext* c, const AVPacket* packet, bool isVideo) {
        if (avcodec_send_packet(c, packet) < 0) {
            return;
        }
        while (avcodec_receive_frame(c, frame.get()) >= 0) {
            if (isVideo) {
                videoTimes.push_back(frame->best_effort_timestamp * av_q2d(video->time_base));
                takePicture();
            } else {
                takeSound();
            }
            av_frame_unref(frame.get());
        }
    }
};

} // namespace

bool ReadFilm(const std::string& path, bool decode, FilmContents& out, std::string& error) {
    out = FilmContents{};
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, ("file:" + path).c_str(), nullptr, nullptr) < 0) {
        error = path + ": cannot be opened";
        return false;
    }
    Owned<AVFormatContext> input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        error = path + ": no stream information";
        return false;
    }
    out.container = input->iformat->name;
    out.duration = input->duration == AV_NOPTS_VALUE ? 0.0 : input->duration / double(AV_TIME_BASE);

    Reader r(out);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* s = input->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !r.video) {
            r.video = s;
        } else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !r.audio) {
            r.audio = s;
        }
    }
    if (!r.video) {
        error = path + ": no picture stream";
        return false;
    }
    const AVCodecParameters& v = *r.video->codecpar;
    out.videoCodec = avcodec_get_name(v.codec_id);
    out.pixelFormat = Name(av_get_pix_fmt_name(static_cast<AVPixelFormat>(v.format)));
    out.width = v.width;
    out.height = v.height;
    out.primaries = Name(av_color_primaries_name(v.color_primaries));
    out.transfer = Name(av_color_transfer_name(v.color_trc));
    out.matrix = Name(av_color_space_name(v.color_space));
    out.range = Name(av_color_range_name(v.color_range));
    out.frameRate = av_q2d(r.video->avg_frame_rate);
    if (r.audio) {
        const AVCodecParameters& a = *r.audio->codecpar;
        out.hasSound = true;
        out.audioCodec = avcodec_get_name(a.codec_id);
        out.sampleRate = a.sample_rate;
        out.channels = a.ch_layout.nb_channels;
    }
    if (decode) {
        r.videoDecoder = OpenDecoder(r.video);
        if (r.audio) {
            r.audioDecoder = OpenDecoder(r.audio);
        }
        if (!r.videoDecoder || (r.audio && !r.audioDecoder)) {
            error = path + ": no decoder";
            return false;
        }
    }

    Owned<AVPacket> packet(av_packet_alloc());
    std::vector<double> packetTimes; // without decoding, the pictures' times come from here
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == r.video->index) {
            if (packet->pts != AV_NOPTS_VALUE) {
                packetTimes.push_back(packet->pts * av_q2d(r.video->time_base));
            }
            if (decode) {
                r.decode(r.videoDecoder.get(), packet.get(), true);
            }
        } else if (r.audio && packet->stream_index == r.audio->index) {
            out.soundPackets.emplace_back(packet->data, packet->data + packet->size);
            if (decode) {
                r.decode(r.audioDecoder.get(), packet.get(), false);
            }
        }
        av_packet_unref(packet.get());
    }
    if (decode) {
        r.decode(r.videoDecoder.get(), nullptr, true);
        if (r.audioDecoder) {
            r.decode(r.audioDecoder.get(), nullptr, false);
        }
    } else {
        r.videoTimes = packetTimes;
    }
    std::sort(r.videoTimes.begin(), r.videoTimes.end());
    if (r.videoTimes.empty()) {
        error = path + ": no pictures";
        return false;
    }
    const double first = r.videoTimes.front();
    for (double t : r.videoTimes) {
        out.times.push_back(t - first);
    }
    out.videoDuration = out.times.back() + (out.frameRate > 0 ? 1.0 / out.frameRate : 0.0);
    out.soundStart = std::isnan(r.firstSoundTime) ? 0.0 : r.firstSoundTime - first;
    return true;
}

double Psnr(const RgbPicture& a, const RgbPicture& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() ||
        a.rgb.empty()) {
        return 0.0;
    }
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - double(b.rgb[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.rgb.size());
    return mse == 0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace kelvarn::filmtest
