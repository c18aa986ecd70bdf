#include "tools/render/FilmCapture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

namespace kelvarn::render {

namespace {

constexpr int kBadInput = 2;
constexpr int kFailure = 1;

} // namespace

uint32_t FilmRenderThreads() {
    return std::max(2u, std::thread::hardware_concurrency() / 3);
}

FilmCapture::FilmCapture(const Options& o)
    : timeline_(o.firstTick, o.lastTick, o.fps), width_(o.width), height_(o.height),
      progress_(stderr, !o.quiet && isatty(STDERR_FILENO), timeline_.frameCount()) {}

std::unique_ptr<FilmCapture> FilmCapture::Open(const Options& o, const std::filesystem::path& data,
                                               std::string& error, int& code) {
    auto film = std::unique_ptr<FilmCapture>(new FilmCapture(o));
    const FilmTimeline& timeline = film->timeline_;

    const std::filesystem::path trackPath = data / kTrackFileName;
    std::error_code ec;
    if (std::filesystem::exists(trackPath, ec)) {
        film->track_ = MusicTrack::Read(trackPath.string(), error);
        if (!film->track_) {
            code = kBadInput;
            return nullptr;
        }
        const int64_t start = timeline.trackStartSample(film->track_->sampleRate());
        if (start >= film->track_->length()) {
            std::fprintf(stderr, "kelvarn-render: %s ends before the film starts: no sound\n",
                         trackPath.c_str());
            film->track_.reset();
        }
    } else {
        // As in the demo, which plays on without its music.
        std::fprintf(stderr, "kelvarn-render: %s: missing: the film has no sound\n",
                     trackPath.c_str());
    }

    const std::filesystem::path path = o.videoPath;
    auto file = std::make_unique<PartialFile>();
    if (!file->create(path, error)) {
        code = kBadInput;
        return nullptr;
    }
    FilmSettings settings;
    settings.path = path;
    settings.width = o.width;
    settings.height = o.height;
    settings.quality = o.quality;
    settings.preset = o.preset;
    ProgressLine* progress = &film->progress_;
    film->writer_ = FilmWriter::Open(
        settings, std::move(file), timeline, film->track_.get(),
        [progress](uint64_t done) { progress->update(done); }, error);
    if (!film->writer_) {
        code = kFailure;
        return nullptr;
    }
    return film;
}

bool FilmCapture::add(IDirect3DDevice8* device, uint64_t frames, std::string& error) {
    uint32_t* picture = writer_->picture();
    if (!picture) {
        error = writer_->error();
        return false;
    }
    if (FAILED(ReadBackBuffer(device, picture, width_ * 4))) {
        error = "the back buffer cannot be read";
        return false;
    }
    writer_->submit(frames);
    return true;
}

bool FilmCapture::finish(std::string& error) {
    const bool finished = writer_->finish(error);
    if (finished) {
        progress_.finish();
    } else {
        progress_.erase();
    }
    return finished;
}

} // namespace kelvarn::render
