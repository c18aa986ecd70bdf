#include "tools/render/Options.h"

#include "tools/render/FilmTimeline.h"
#include "tools/render/FilmWriter.h"
#include "tools/render/OffscreenEngine.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace kelvarn::render {

const char kUsage[] =
    "usage: kelvarn-render --data DIR --size WxH [--device software|gl] [--ticks A:B[:STEP]]\n"
    "                      [--out PATTERN.png] [--bench] [--camera] [--dump-textures DIR]\n"
    "                      [--threads N]\n"
    "       kelvarn-render --data DIR --size WxH [--device software|gl] [--ticks A:B]\n"
    "                      --video FILM.mp4|FILM.mkv [--fps N] [--quality CRF]\n"
    "                      [--preset NAME] [--quiet]\n"
    "\n"
    "Runs the demo's engine offscreen on the data in DIR (Scene.dat, Textures.dat, Text1.txt):\n"
    "the timeline is stepped tick by tick from tick 1, one frame per tick, and the ticks A to B\n"
    "(both included, every STEP-th; default 1:4500) are rendered at W x H.\n"
    "\n"
    "  --device software|gl  the device that draws: the software rasterizer (default) or\n"
    "                        OpenGL 3.3, offscreen through EGL\n"
    "  --out PATTERN.png     write each rendered frame, e.g. frames/%05d.png (the tick number)\n"
    "  --bench               print frame-rate figures and milliseconds per pass as JSON\n"
    "  --camera              print the eye, look-at point and view direction per rendered\n"
    "                        tick, one JSON object a line\n"
    "  --dump-textures DIR   write the three noise textures and the last tick's cloud texture\n"
    "  --threads N           render threads (default: one per core; for a film a third\n"
    "                        of the cores, at least 2, the encoder taking the others);\n"
    "                        with --device gl, sets LP_NUM_THREADS for Mesa's llvmpipe\n"
    "                        unless it is set already\n"
    "  --help                this text\n"
    "\n"
    "A film (H.264 in MP4 or Matroska, by the file's extension) of the ticks A to B, with the\n"
    "music of DIR/track1.mp3 copied in unchanged and in step with the picture. A film from\n"
    "tick 1 opens with the splash, shown for the 2 s the music plays before the demo starts;\n"
    "a later start begins at tick A and at the matching place in the music. W and H must be\n"
    "even. The file appears under its name only once it is complete.\n"
    "\n"
    "  --video FILM          write the film (cannot be combined with --out or --bench)\n"
    "  --fps N               frames per second, 1 to 240 (default 40, one frame per tick);\n"
    "                        each frame shows the tick the demo has reached at its time\n"
    "  --quality CRF         the encoder's constant rate factor, 0 (lossless) to 51\n"
    "                        (default 18; lower is better and larger)\n"
    "  --preset NAME         the encoder's speed against size: ultrafast, superfast,\n"
    "                        veryfast, faster, fast, medium (default), slow, slower,\n"
    "                        veryslow, placebo\n"
    "  --quiet               no progress line (it is drawn only when stderr is a terminal)\n";

namespace {

// Succeeds only if the whole text is a decimal number that fits 32 bits: from_chars takes no
// leading blank or sign, reports overflow through ec, and the ptr check refuses trailing
// characters, as in "12x".
bool ParseNumber(std::string_view text, uint32_t& value) {
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Empty parts are kept, so "1::2" gives "1", "" and "2" and the empty one then fails in
// ParseNumber. The result holds at least one part, even for empty text.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// Fields of o may already be overwritten when this returns false; the caller then drops the whole
// Options.
bool ParseSize(std::string_view text, Options& o) {
    const auto parts = Split(text, 'x');
    return parts.size() == 2 && ParseNumber(parts[0], o.width) && ParseNumber(parts[1], o.height) &&
           o.width >= 1 && o.height >= 1 && o.width <= 8192 && o.height <= 8192;
}

bool ParseTicks(std::string_view text, Options& o) {
    const auto parts = Split(text, ':');
    if (parts.size() < 2 || parts.size() > 3 || !ParseNumber(parts[0], o.firstTick) ||
        !ParseNumber(parts[1], o.lastTick)) {
        return false;
    }
    // Reset first, so that a second --ticks without a step does not inherit the step of an earlier
    // one: "1:10:2" followed by "1:10" ends with step 1.
    o.tickStep = 1;
    if (parts.size() == 3 && !ParseNumber(parts[2], o.tickStep)) {
        return false;
    }
    return o.firstTick >= 1 && o.firstTick <= o.lastTick && o.lastTick <= kLastTick &&
           o.tickStep >= 1;
}

} // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options o;
    bool haveSize = false;
    const char* filmOnly = nullptr; // an option that needs --video
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs " + what;
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return o;
        } else if (arg == "--data") {
            const char* v = value("a folder");
            if (!v) {
                return std::nullopt;
            }
            o.dataDir = v;
        } else if (arg == "--size") {
            const char* v = value("WxH");
            if (!v) {
                return std::nullopt;
            }
            if (!ParseSize(v, o)) {
                error = std::string("--size ") + v + ": expected WxH, each from 1 to 8192";
                return std::nullopt;
            }
            haveSize = true;
        } else if (arg == "--ticks") {
            const char* v = value("A:B[:STEP]");
            if (!v) {
                return std::nullopt;
            }
            if (!ParseTicks(v, o)) {
                error = std::string("--ticks ") + v +
                        ": expected A:B[:STEP] with 1 <= A <= B <= 4500 and STEP >= 1";
                return std::nullopt;
            }
        } else if (arg == "--out") {
            const char* v = value("a file pattern");
            if (!v) {
                return std::nullopt;
            }
            std::string path, reason;
            if (!FormatTickPath(v, 1, path, reason)) {
                error = std::string("--out ") + v + ": " + reason;
                return std::nullopt;
            }
            o.outPattern = v;
        } else if (arg == "--device") {
            const char* v = value("software or gl");
            if (!v) {
                return std::nullopt;
            }
            if (std::strcmp(v, "software") == 0) {
                o.device = DeviceKind::Software;
            } else if (std::strcmp(v, "gl") == 0) {
                o.device = DeviceKind::OpenGL;
            } else {
                error = std::string("--device ") + v + ": expected software or gl";
                return std::nullopt;
            }
        } else if (arg == "--bench") {
            o.bench = true;
        } else if (arg == "--camera") {
            o.camera = true;
        } else if (arg == "--dump-textures") {
            const char* v = value("a folder");
            if (!v) {
                return std::nullopt;
            }
            o.dumpTexturesDir = v;
        } else if (arg == "--threads") {
            const char* v = value("a number");
            if (!v) {
                return std::nullopt;
            }
            if (!ParseNumber(v, o.threads) || o.threads < 1 || o.threads > 256) {
                error = std::string("--threads ") + v + ": expected a number from 1 to 256";
                return std::nullopt;
            }
        } else if (arg == "--video") {
            const char* v = value("a file name");
            if (!v) {
                return std::nullopt;
            }
            if (!FilmContainer(v)) {
                error = std::string("--video ") + v + ": a film is an .mp4 or .mkv file";
                return std::nullopt;
            }
            o.videoPath = v;
        } else if (arg == "--fps") {
            const char* v = value("a number");
            if (!v) {
                return std::nullopt;
            }
            if (!ParseNumber(v, o.fps) || o.fps < kMinFilmFps || o.fps > kMaxFilmFps) {
                error = std::string("--fps ") + v + ": expected a number from " +
                        std::to_string(kMinFilmFps) + " to " + std::to_string(kMaxFilmFps);
                return std::nullopt;
            }
            filmOnly = "--fps";
        } else if (arg == "--quality") {
            const char* v = value("a number");
            if (!v) {
                return std::nullopt;
            }
            if (!ParseNumber(v, o.quality) || o.quality > kMaxFilmQuality) {
                error = std::string("--quality ") + v + ": expected a number from 0 to " +
                        std::to_string(kMaxFilmQuality);
                return std::nullopt;
            }
            filmOnly = "--quality";
        } else if (arg == "--preset") {
            const char* v = value("a preset name");
            if (!v) {
                return std::nullopt;
            }
            if (std::find(std::begin(kFilmPresets), std::end(kFilmPresets), std::string_view(v)) ==
                std::end(kFilmPresets)) {
                error = std::string("--preset ") + v + ": expected one of";
                for (const char* name : kFilmPresets) {
                    error += std::string(" ") + name;
                }
                return std::nullopt;
            }
            o.preset = v;
            filmOnly = "--preset";
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else {
            error = "unknown argument " + std::string(arg) + " (see --help)";
            return std::nullopt;
        }
    }
    if (o.dataDir.empty()) {
        error = "--data DIR is required (see --help)";
        return std::nullopt;
    }
    if (!haveSize) {
        error = "--size WxH is required (see --help)";
        return std::nullopt;
    }
    if (o.videoPath.empty()) {
        if (filmOnly) {
            error = std::string(filmOnly) + " is an option of --video";
            return std::nullopt;
        }
        return o;
    }
    if (!o.outPattern.empty() || o.bench) {
        error = std::string("--video cannot be combined with ") + (o.bench ? "--bench" : "--out");
        return std::nullopt;
    }
    if (o.tickStep != 1) {
        error = "--video takes --ticks A:B without a STEP: the frame rate sets which ticks show";
        return std::nullopt;
    }
    if (o.width % 2 != 0 || o.height % 2 != 0) {
        error = "--video needs an even width and height (yuv420p halves the colour planes)";
        return std::nullopt;
    }
    return o;
}

// Copies the pattern to out and replaces the conversion on the way: "f%05d.png" with tick 42 gives
// "f00042.png". On failure out may hold the part built so far.
bool FormatTickPath(const std::string& pattern, uint32_t tick, std::string& out,
                    std::string& error) {
    out.clear();
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        // A leading 0 is the fill flag, not part of the width, so "%05d" has width 5 filled with
        // zeros.
        const bool zeros = j < pattern.size() && pattern[j] == '0';
        if (zeros) {
            ++j;
        }
        uint32_t width = 0;
        // Reading stops once width reaches 10, which keeps the number from overflowing. "%12d"
        // gets as far as 12 and is refused by the test below.
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 10) {
            width = width * 10 + static_cast<uint32_t>(pattern[j] - '0');
            ++j;
        }
        if (j >= pattern.size() || pattern[j] != 'd' || width > 9) {
            error = "the only conversion allowed is %d (with an optional width, e.g. %05d)";
            return false;
        }
        if (++conversions > 1) {
            error = "the pattern holds more than one %d";
            return false;
        }
        std::string digits = std::to_string(tick);
        // The width is a minimum: tick 4500 under "%03d" stays "4500".
        if (digits.size() < width) {
            digits.insert(0, width - digits.size(), zeros ? '0' : ' ');
        }
        out += digits;
        // Leaves i on the 'd'; the loop's own increment steps past it.
        i = j;
    }
    if (conversions == 0) {
        error = "the pattern has no %d for the tick number";
        return false;
    }
    return true;
}

} // namespace kelvarn::render
