// The film side of a kelvarn-render run: the music track, which tick each frame shows, the
// writer and the progress line. The run itself (the engine, its ticks and the back-buffer
// read-back) is the one that writes pictures.
#pragma once

#include "platform/d3d8/kelvarn_d3d8.h"
#include "tools/render/FilmTimeline.h"
#include "tools/render/FilmWriter.h"
#include "tools/render/MusicTrack.h"
#include "tools/render/Options.h"
#include "tools/render/ProgressLine.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kelvarn::render {

// The music file the demo plays, in its data folder.
constexpr char kTrackFileName[] = "track1.mp3";

// The render threads of a film unless --threads says otherwise: a third of the cores, at
// least 2. The encoder is the slower side by far; more render threads would spend the
// cores they wait on (they spin before they sleep) that the encoder could use.
uint32_t FilmRenderThreads();

class FilmCapture {
public:
    // Reads the track from `data` (a film without one has no sound, with a note on stderr),
    // starts the encoder and creates the file beside o.videoPath (absolute). Nothing, with a
    // one-line reason and the exit code to give, when any of it fails.
    static std::unique_ptr<FilmCapture> Open(const Options& o, const std::filesystem::path& data,
                                             std::string& error, int& code);

    const FilmTimeline& timeline() const { return timeline_; }
    // The back buffer's picture, shown by `frames` consecutive frames.
    bool add(IDirect3DDevice8* device, uint64_t frames, std::string& error);
    // Completes the file and moves it into place.
    bool finish(std::string& error);
    // Clears the progress line before an error message takes its place.
    void abandon() { progress_.erase(); }

private:
    explicit FilmCapture(const Options& o);

    FilmTimeline timeline_;
    uint32_t width_, height_;
    std::unique_ptr<MusicTrack> track_;
    ProgressLine progress_;
    std::unique_ptr<FilmWriter> writer_;
};

} // namespace kelvarn::render
