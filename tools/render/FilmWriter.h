// A film file: the rendered pictures as H.264 (through FFmpeg's libx264 encoder), with the
// demo's music copied in unchanged, in an MP4 or Matroska container chosen by the file's
// extension.
//
// Pictures come in as the device's back buffer (B, G, R, A bytes); each is converted once to
// yuv420p with BT.709 coefficients in the limited range, tagged so, and encoded at a constant
// frame rate. Conversion, encoding and writing run on a thread of the writer's own, at a lower
// scheduling priority than the caller (the encoder's threads inherit it), so the renderer keeps
// the cores it needs and the encoder takes the rest; a few pictures queue between the two.
//
// The file is written beside its name and renamed into place by finish(); a writer destroyed
// without a successful finish() leaves nothing behind.
#pragma once

#include "tools/fileio/PartialFile.h"
#include "tools/render/FilmTimeline.h"
#include "tools/render/MusicTrack.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kelvarn::render {

// Every tool's files are written so (tools/fileio); a film is handed its file open.
using fileio::PartialFile;

// The container for a film file name: "mp4" for .mp4, "matroska" for .mkv (in any case), or
// nullptr for any other name.
const char* FilmContainer(const std::string& path);

// x264's presets, fastest first.
extern const char* const kFilmPresets[10];
constexpr uint32_t kMaxFilmQuality = 51; // the constant rate factors of 8-bit H.264: 0 to 51

struct FilmSettings {
    std::filesystem::path path;     // .mp4 or .mkv
    uint32_t width = 0, height = 0; // even
    uint32_t quality = 18;          // the constant rate factor
    std::string preset = "medium";
    std::string encoder = "libx264"; // FFmpeg's name for the H.264 encoder to use
};

class FilmWriter {
public:
    // Called on the writer's thread after each video frame reaches the file, with the count.
    using Progress = std::function<void(uint64_t framesWritten)>;

    // Starts the encoder and writes the header into `file`, created for settings.path.
    // `track` (may be null: a film without sound) must outlive the writer; the part of it the
    // timeline covers is copied. Nothing, with a one-line reason, when the encoder or the
    // file cannot be started.
    static std::unique_ptr<FilmWriter> Open(const FilmSettings& settings,
                                            std::unique_ptr<PartialFile> file,
                                            const FilmTimeline& timeline, const MusicTrack* track,
                                            Progress progress, std::string& error);
    ~FilmWriter();
    FilmWriter(const FilmWriter&) = delete;
    FilmWriter& operator=(const FilmWriter&) = delete;

    // The buffer for the next picture: height rows of width pixels, bytes B, G, R, A. Waits
    // while every buffer is queued; nullptr once the writer has failed (see error()).
    uint32_t* picture();
    // Queues the picture filled since picture(), to be shown by `frames` consecutive frames.
    void submit(uint64_t frames);

    // Encodes what is queued, flushes the encoder, writes the rest of the sound and the
    // trailer, and renames the file into place. False, with a reason, on any fault.
    bool finish(std::string& error);
    // Why the writer stopped, once picture() has returned nullptr.
    std::string error() const;

    struct State;

private:
    explicit FilmWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace kelvarn::render
