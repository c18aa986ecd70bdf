#include "tools/render/FilmWriter.h"

#include "tools/render/FfmpegLog.h"
#include "tools/render/FfmpegSupport.h"
#include "tools/render/YuvConverter.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <strings.h>
#include <thread>
#include <vector>

namespace kelvarn::render {

const char* const kFilmPresets[10] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                      "medium",    "slow",      "slower",   "veryslow", "placebo"};

const char* FilmContainer(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (strcasecmp(ext.c_str(), ".mp4") == 0) {
        return "mp4";
    }
    if (strcasecmp(ext.c_str(), ".mkv") == 0) {
        return "matroska";
    }
    return nullptr;
}

namespace {

// Pictures on their way from the renderer to the encoder: one being filled, one being
// converted, one being encoded, one waiting between each two.
constexpr size_t kPictureSlots = 5;
// The encoder's threads yield to the renderer's by this many nice levels.
constexpr int kEncoderNiceness = 10;
// The sound is written up to this far ahead of the picture, so the muxer can interleave.
constexpr double kAudioLeadSeconds = 0.5;
// Track frames copied before the film's first instant, which a decoder needs to be in step
// there (an MPEG audio frame reaches back into the one before for its bits and its filter
// bank). MP4's edit list hides them; Matroska has no such list and plays them before the
// first picture, its timestamps keeping the two in step.
constexpr size_t kTrackLeadFrames = 2;
constexpr int kIoBufferBytes = 1 << 18;

struct OutputDeleter {
    void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};

struct IoDeleter {
    void operator()(AVIOContext* io) const {
        if (io) {
            av_freep(&io->buffer);
        }
        avio_context_free(&io);
    }
};

// The output goes to the partial file's descriptor through callbacks of our own, so the name
// is never read as a protocol and every write fault keeps its errno.
int WriteToFd(void* opaque, uint8_t* data, int size) {
    const int fd = *static_cast<int*>(opaque);
    int left = size;
    while (left > 0) {
        const ssize_t n = write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return AVERROR(errno);
        }
        data += n;
        left -= static_cast<int>(n);
    }
    return size;
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

void LowerThisThreadsPriority() {
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0) {
        setpriority(PRIO_PROCESS, tid, std::min(nice + kEncoderNiceness, 19));
    }
}

} // namespace

// Three threads pass each picture along: the caller fills a slot, the converter makes its
// yuv420p frame, the encoder encodes and writes it. Each stage takes its slots in order, so
// the frames reach the encoder in the order they were submitted.
struct FilmWriter::State {
    struct Slot {
        std::vector<uint32_t> picture;
        FramePtr yuv;
        uint64_t frames = 0; // how many frames show it
    };

    FilmSettings settings;
    uint32_t fps = 0;
    uint64_t frameCount = 0;
    Progress progress;
    const MusicTrack* track = nullptr;
    std::span<const TrackFrame> sound; // the track frames the film carries
    int64_t soundOrigin = 0;           // the track sample at the film's first instant

    std::unique_ptr<PartialFile> file;
    int fd = -1; // the partial file's, for the I/O callbacks
    std::unique_ptr<AVFormatContext, OutputDeleter> output;
    std::unique_ptr<AVIOContext, IoDeleter> io;
    CodecContextPtr encoder;
    YuvConverter converter;
    PacketPtr packet;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    size_t soundWritten = 0;
    int64_t nextPts = 0;
    uint64_t framesWritten = 0;

    // Shared by the three threads, under `lock`.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Slot> slots;
    std::deque<size_t> free, filled, converted;
    size_t filling = SIZE_MAX;  // the slot handed out by picture()
    bool ready = false;         // the encoder has started, or failed to
    bool finishing = false;     // no more pictures will come
    bool converterDone = false; // the converter has returned
    bool stopping = false;      // give up: the writer is destroyed unfinished
    bool done = false;          // the encoder has returned
    bool failed = false;
    std::string reason;

    std::thread encoderThread, converterThread;

    void fail(const std::string& why);
    bool start(std::string& why);
    bool openEncoder(std::string& why);
    bool openFile(std::string& why);
    void runEncoder();
    void runConverter();
    bool encode(Slot& slot, std::string& why);
    bool send(const AVFrame* frame, std::string& why);
    bool writeSoundUntil(int64_t pts, AVRational timeBase, std::string& why);
    bool close(std::string& why);
};

void FilmWriter::State::fail(const std::string& why) {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!failed) {
            failed = true;
            reason = why;
        }
    }
    changed.notify_all();
}

bool FilmWriter::State::openEncoder(std::string& why) {
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.encoder.c_str());
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) {
        why = "FFmpeg's libavcodec has no " + settings.encoder + " video encoder";
        return false;
    }
    encoder.reset(avcodec_alloc_context3(codec));
    packet.reset(av_packet_alloc());
    if (!encoder || !packet) {
        why = "out of memory";
        return false;
    }
    AVCodecContext& c = *encoder;
    c.width = static_cast<int>(settings.width);
    c.height = static_cast<int>(settings.height);
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    c.time_base = AVRational{1, static_cast<int>(fps)};
    c.framerate = AVRational{static_cast<int>(fps), 1};
    c.sample_aspect_ratio = AVRational{1, 1};
    c.color_primaries = AVCOL_PRI_BT709;
    c.color_trc = AVCOL_TRC_BT709;
    c.colorspace = AVCOL_SPC_BT709;
    c.color_range = AVCOL_RANGE_MPEG;
    c.chroma_sample_location = AVCHROMA_LOC_LEFT;
    c.thread_count = 0; // the encoder's own choice for this machine
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    Dictionary options;
    options.set("preset", settings.preset);
    options.set("crf", std::to_string(settings.quality));
    options.set("x264-params", "force-cfr=1");
    ClearFfmpegError();
    const int rc = avcodec_open2(&c, codec, &options.entries);
    if (rc < 0) {
        why = "the H.264 encoder does not start: " + LastFfmpegError(rc);
        return false;
    }
    return true;
}

bool FilmWriter::State::openFile(std::string& why) {
    video = avformat_new_stream(output.get(), nullptr);
    if (!video || avcodec_parameters_from_context(video->codecpar, encoder.get()) < 0) {
        why = "out of memory";
        return false;
    }
    video->time_base = encoder->time_base;
    video->avg_frame_rate = encoder->framerate;
    video->r_frame_rate = encoder->framerate;
    if (!sound.empty()) {
        audio = avformat_new_stream(output.get(), nullptr);
        if (!audio || avcodec_parameters_copy(audio->codecpar, track->parameters()) < 0) {
            why = "out of memory";
            return false;
        }
        audio->codecpar->codec_tag = 0;
        audio->time_base = AVRational{1, static_cast<int>(track->sampleRate())};
    }

    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    io.reset(buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, &fd, nullptr, WriteToFd, SeekFd)
                    : nullptr);
    if (!io) {
        av_free(buffer);
        why = "out of memory";
        return false;
    }
    output->pb = io.get();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    ClearFfmpegError();
    const int rc = avformat_write_header(output.get(), nullptr);
    if (rc < 0) {
        why = settings.path.string() + ": " + LastFfmpegError(rc);
        return false;
    }
    return true;
}

bool FilmWriter::State::start(std::string& why) {
    AVFormatContext* made = nullptr;
    const int rc = avformat_alloc_output_context2(&made, nullptr,
                                                  FilmContainer(settings.path.string()), nullptr);
    if (rc < 0 || !made) {
        why = "FFmpeg's libavformat cannot write " + settings.path.extension().string() + " files";
        return false;
    }
    output.reset(made);
    if (!openEncoder(why) || !converter.open(settings.width, settings.height, why)) {
        return false;
    }
    for (Slot& slot : slots) {
        slot.yuv.reset(av_frame_alloc());
        if (!slot.yuv) {
            why = "out of memory";
            return false;
        }
        TagYuvFrame(*slot.yuv, settings.width, settings.height);
        if (av_frame_get_buffer(slot.yuv.get(), 0) < 0) {
            why = "out of memory";
            return false;
        }
    }
    return openFile(why);
}

// Writes the track frames that start before `pts` (in `timeBase`); INT64_MAX: all of them.
bool FilmWriter::State::writeSoundUntil(int64_t pts, AVRational timeBase, std::string& why) {
    const AVRational samples{1, static_cast<int>(track ? track->sampleRate() : 1)};
    while (soundWritten < sound.size()) {
        const TrackFrame& f = sound[soundWritten];
        const int64_t at = f.start - soundOrigin;
        if (pts != INT64_MAX && av_compare_ts(at, samples, pts, timeBase) >= 0) {
            break;
        }
        PacketPtr copy(av_packet_alloc());
        if (!copy || av_packet_ref(copy.get(), f.packet.get()) < 0) {
            why = "out of memory";
            return false;
        }
        copy->pts = copy->dts = at;
        copy->duration = f.samples;
        copy->flags |= AV_PKT_FLAG_KEY;
        copy->stream_index = audio->index;
        av_packet_rescale_ts(copy.get(), samples, audio->time_base);
        const int rc = av_interleaved_write_frame(output.get(), copy.get());
        if (rc < 0) {
            why = settings.path.string() + ": " + LastFfmpegError(rc);
            return false;
        }
        ++soundWritten;
    }
    return true;
}

// Sends one frame (nullptr: the end) and writes every packet the encoder has ready, with the
// sound up to a little past it.
bool FilmWriter::State::send(const AVFrame* frame, std::string& why) {
    ClearFfmpegError();
    int rc = avcodec_send_frame(encoder.get(), frame);
    if (rc < 0) {
        why = "the H.264 encoder failed: " + LastFfmpegError(rc);
        return false;
    }
    for (;;) {
        rc = avcodec_receive_packet(encoder.get(), packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0) {
            why = "the H.264 encoder failed: " + LastFfmpegError(rc);
            return false;
        }
        if (packet->duration <= 0) {
            packet->duration = 1;
        }
        packet->stream_index = video->index;
        const int64_t dts = packet->dts;
        av_packet_rescale_ts(packet.get(), encoder->time_base, video->time_base);
        rc = av_interleaved_write_frame(output.get(), packet.get());
        if (rc < 0) {
            why = settings.path.string() + ": " + LastFfmpegError(rc);
            return false;
        }
        ++framesWritten;
        if (progress) {
            progress(framesWritten);
        }
        const auto lead = static_cast<int64_t>(kAudioLeadSeconds * fps);
        if (audio && !writeSoundUntil(dts + lead, encoder->time_base, why)) {
            return false;
        }
    }
}

// A picture shown by several frames is converted once and sent once per frame.
bool FilmWriter::State::encode(Slot& slot, std::string& why) {
    for (uint64_t i = 0; i < slot.frames; ++i) {
        slot.yuv->pts = nextPts++;
        if (!send(slot.yuv.get(), why)) {
            return false;
        }
    }
    return true;
}

bool FilmWriter::State::close(std::string& why) {
    if (!send(nullptr, why)) {
        return false;
    }
    if (audio && !writeSoundUntil(INT64_MAX, encoder->time_base, why)) {
        return false;
    }
    ClearFfmpegError();
    int rc = av_write_trailer(output.get());
    if (rc >= 0) {
        avio_flush(io.get());
        rc = io->error;
    }
    if (rc < 0) {
        why = settings.path.string() + ": " + LastFfmpegError(rc);
        return false;
    }
    return true;
}

void FilmWriter::State::runConverter() {
    std::string why;
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return stopping || failed || !filled.empty() || finishing; });
            if (stopping || failed || filled.empty()) {
                break;
            }
            index = filled.front();
            filled.pop_front();
        }
        Slot& slot = slots[index];
        if (!converter.convert(slot.picture.data(), *slot.yuv, why)) {
            fail(why);
            break;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            converted.push_back(index);
        }
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        converterDone = true;
    }
    changed.notify_all();
}

void FilmWriter::State::runEncoder() {
    // The converter and every thread the encoder starts inherit this priority.
    LowerThisThreadsPriority();
    std::string why;
    const bool started = start(why);
    if (started) {
        converterThread = std::thread([this] { runConverter(); });
    } else {
        fail(why);
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        ready = true;
    }
    changed.notify_all();

    while (started) {
        size_t index = 0;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold,
                         [&] { return stopping || failed || !converted.empty() || converterDone; });
            if (stopping || failed) {
                break;
            }
            if (converted.empty()) {
                // The converter has run dry after the last picture.
                hold.unlock();
                if (!close(why)) {
                    fail(why);
                }
                break;
            }
            index = converted.front();
            converted.pop_front();
        }
        const bool encoded = encode(slots[index], why);
        {
            std::lock_guard<std::mutex> hold(lock);
            free.push_back(index);
        }
        changed.notify_all();
        if (!encoded) {
            fail(why);
            break;
        }
    }
    if (converterThread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = stopping || failed;
        }
        changed.notify_all();
        converterThread.join();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_all();
}

FilmWriter::FilmWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<FilmWriter> FilmWriter::Open(const FilmSettings& settings,
                                             std::unique_ptr<PartialFile> file,
                                             const FilmTimeline& timeline, const MusicTrack* track,
                                             Progress progress, std::string& error) {
    if (!FilmContainer(settings.path.string())) {
        error = settings.path.string() + ": a film is an .mp4 or .mkv file";
        return nullptr;
    }
    if (!file || file->fd() < 0) {
        error = settings.path.string() + ": not open for writing";
        return nullptr;
    }
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 != 0 ||
        settings.height % 2 != 0) {
        error = "a film needs an even width and height";
        return nullptr;
    }
    CatchFfmpegLog();
    auto state = std::make_unique<State>();
    State& s = *state;
    s.settings = settings;
    s.fps = timeline.fps();
    s.frameCount = timeline.frameCount();
    s.progress = std::move(progress);
    if (track) {
        s.track = track;
        s.soundOrigin = timeline.trackStartSample(track->sampleRate());
        s.sound = track->span(s.soundOrigin, timeline.lengthInSamples(track->sampleRate()),
                              kTrackLeadFrames);
    }
    s.file = std::move(file);
    s.fd = s.file->fd();
    s.slots.resize(kPictureSlots);
    for (size_t i = 0; i < kPictureSlots; ++i) {
        s.slots[i].picture.resize(size_t{settings.width} * settings.height);
        s.free.push_back(i);
    }

    s.encoderThread = std::thread([&s] { s.runEncoder(); });
    std::unique_lock<std::mutex> hold(s.lock);
    s.changed.wait(hold, [&] { return s.ready; });
    if (s.failed) {
        error = s.reason;
        hold.unlock();
        s.encoderThread.join();
        return nullptr;
    }
    hold.unlock();
    return std::unique_ptr<FilmWriter>(new FilmWriter(std::move(state)));
}

FilmWriter::~FilmWriter() {
    State& s = *state_;
    if (s.encoderThread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.stopping = true;
        }
        s.changed.notify_all();
        s.encoderThread.join();
    }
    // The output's context goes before the I/O context it writes through; the partial file,
    // unless committed, is removed by its own destructor.
    s.output.reset();
    s.io.reset();
}

uint32_t* FilmWriter::picture() {
    State& s = *state_;
    std::unique_lock<std::mutex> hold(s.lock);
    s.changed.wait(hold, [&] { return s.failed || s.done || !s.free.empty(); });
    if (s.failed || s.done) {
        return nullptr;
    }
    s.filling = s.free.front();
    s.free.pop_front();
    return s.slots[s.filling].picture.data();
}

void FilmWriter::submit(uint64_t frames) {
    State& s = *state_;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.filling == SIZE_MAX) {
            return;
        }
        s.slots[s.filling].frames = frames;
        s.filled.push_back(s.filling);
        s.filling = SIZE_MAX;
    }
    s.changed.notify_all();
}

bool FilmWriter::finish(std::string& error) {
    State& s = *state_;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.finishing = true;
    }
    s.changed.notify_all();
    s.encoderThread.join();
    if (s.failed) {
        error = s.reason;
        return false;
    }
    if (s.framesWritten != s.frameCount) {
        error = "the film holds " + std::to_string(s.framesWritten) + " of its " +
                std::to_string(s.frameCount) + " frames";
        return false;
    }
    s.output.reset();
    s.io.reset();
    return s.file->commit(error);
}

std::string FilmWriter::error() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->reason;
}

} // namespace kelvarn::render
