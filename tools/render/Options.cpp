#include "tools/render/Options.h"

#include "tools/render/OffscreenEngine.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace kelvarn::render {

const char kUsage[] =
    "usage: kelvarn-render --data DIR --size WxH [--device software|gl] [--ticks A:B[:STEP]]\n"
    "                      [--out PATTERN.png] [--bench] [--camera] [--dump-textures DIR]\n"
    "                      [--threads N]\n"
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
    "  --threads N           render threads (default: one per core); with --device gl, sets\n"
    "                        LP_NUM_THREADS for Mesa's llvmpipe unless it is set already\n"
    "  --help                this text\n";

namespace {

bool ParseNumber(std::string_view text, uint32_t& value) {
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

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
    return o;
}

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
        const bool zeros = j < pattern.size() && pattern[j] == '0';
        if (zeros) {
            ++j;
        }
        uint32_t width = 0;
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
        if (digits.size() < width) {
            digits.insert(0, width - digits.size(), zeros ? '0' : ' ');
        }
        out += digits;
        i = j;
    }
    if (conversions == 0) {
        error = "the pattern has no %d for the tick number";
        return false;
    }
    return true;
}

} // namespace kelvarn::render
