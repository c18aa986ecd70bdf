// Procedural effects: tileable value-noise textures, the animated cloud texture, and the text
// scroller's file reader.
//
// Noise and cloud layers are 256 rows of 256 A8R8G8B8 texels; a texel's value is its first
// byte and every write sets all four bytes, so a texel is a grey level with an equal alpha.
#include "GFX/Engine.h"
#include "platform/d3dx/dxtrace.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kSize = 256;
constexpr float kRandomScale = 3.0518509e-05f; // 1 / 32767
constexpr float kPi = 3.1415927f;

inline BYTE* Texel(BYTE* layer, INT pitch, int x, int y) {
    return layer + static_cast<ptrdiff_t>(y) * pitch + x * 4;
}

inline void Store(BYTE* texel, BYTE value) {
    std::memset(texel, value, 4);
}

inline BYTE AddSaturated(BYTE byte, int value) {
    const int sum = byte + value;
    return static_cast<BYTE>(sum > 255 ? 255 : sum < 0 ? 0 : sum);
}

struct CloudCurve {
    BYTE entries[255];
    CloudCurve() {
        const double base = static_cast<double>(0.97f);
        for (int n = 0; n < 255; ++n) {
            entries[n] = static_cast<BYTE>(std::trunc(255.0 - std::pow(base, n) * 255.0));
        }
    }
};

const CloudCurve cloudCurve;

} // namespace

const BYTE* CloudCoverCurve() {
    return cloudCurve.entries;
}

double CosineInterpolate(float a, float b, uint32_t t) {
    const double f =
        (1.0 - std::cos(static_cast<double>(t) * (1.0 / 256.0) * static_cast<double>(kPi))) * 0.5;
    return static_cast<double>(a) * (1.0 - f) + static_cast<double>(b) * f;
}

// Cells of a step that does not divide 256 are cut at the layer's edge.
void InterpolateNoiseCell(BYTE* layer, INT pitch, int x, int y, int step) {
    const uint32_t inc = static_cast<uint32_t>(kSize / step);
    const int x1 = (x + step) % kSize;
    const int y1 = (y + step) % kSize;
    const float c00 = *Texel(layer, pitch, x, y);
    const float c10 = *Texel(layer, pitch, x1, y);
    const float c01 = *Texel(layer, pitch, x, y1);
    const float c11 = *Texel(layer, pitch, x1, y1);
    for (int j = 0; j < step && y + j < kSize; ++j) {
        const uint32_t ty = static_cast<uint32_t>(j) * inc;
        const float left = static_cast<float>(CosineInterpolate(c00, c01, ty));
        const float right = static_cast<float>(CosineInterpolate(c10, c11, ty));
        for (int i = 0; i < step && x + i < kSize; ++i) {
            const uint32_t tx = static_cast<uint32_t>(i) * inc;
            const double v = CosineInterpolate(left, right, tx);
            Store(Texel(layer, pitch, x + i, y + j), static_cast<BYTE>(static_cast<int>(v)));
        }
    }
}

int Engine::fillNoiseLayer(BYTE* layer, INT pitch, int16_t step, float amplitude) {
    if (step < 1) {
        return 1; // no lattice: nothing to draw, and no endless loop
    }
    for (int y = 0; y < kSize; y += step) {
        for (int x = 0; x < kSize; x += step) {
            const double v = static_cast<double>(NextRandom()) * static_cast<double>(kRandomScale) *
                             static_cast<double>(amplitude);
            Store(Texel(layer, pitch, x, y), static_cast<BYTE>(static_cast<int>(v)));
        }
    }
    if (step > 1) {
        for (int y = 0; y < kSize; y += step) {
            for (int x = 0; x < kSize; x += step) {
                InterpolateNoiseCell(layer, pitch, x, y, step);
            }
        }
    }
    return 1;
}

HRESULT Engine::generateNoiseTexture(IDirect3DTexture8* texture, int16_t cellSize, float amplitude,
                                     float persistence, int16_t octaves, uint32_t seed) {
    if (!texture) {
        return D3DERR_INVALIDCALL;
    }
    D3DLOCKED_RECT m{};
    HRESULT hr = texture->LockRect(0, &m, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* bits = static_cast<BYTE*>(m.pBits);
    std::vector<BYTE> scratch(octaves > 1 ? kSize * kSize * 4 : 0);
    SeedRandom(seed);
    fillNoiseLayer(bits, m.Pitch, cellSize, amplitude);
    amplitude = amplitude * persistence;
    int16_t step = static_cast<int16_t>(cellSize >> 1);
    for (int octave = 1; octave < octaves && step >= 1; ++octave) {
        fillNoiseLayer(scratch.data(), kSize * 4, step, amplitude);
        amplitude = amplitude * persistence;
        step = static_cast<int16_t>(step >> 1);
        for (int y = 0; y < kSize; ++y) {
            BYTE* row = bits + static_cast<ptrdiff_t>(y) * m.Pitch;
            const BYTE* add = scratch.data() + y * kSize * 4;
            for (int b = 0; b < kSize * 4; ++b) {
                row[b] = AddSaturated(row[b], add[b]);
            }
        }
    }
    return texture->UnlockRect(0);
}

HRESULT Engine::updateCloudTexture(IDirect3DTexture8* target, IDirect3DTexture8* const sources[3],
                                   float x, uint16_t i) {
    const uint16_t first = i % 3;
    const uint16_t second = (first + 1) % 3;
    IDirect3DTexture8* a = sources[first];
    IDirect3DTexture8* b = sources[second];
    if (!target || !a || !b) {
        return D3DERR_INVALIDCALL;
    }
    D3DLOCKED_RECT d{}, la{}, lb{};
    HRESULT hr = target->LockRect(0, &d, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    // The sources are only read: a read-only lock spares them the device's mip rebuild.
    const bool lockedA = SUCCEEDED(a->LockRect(0, &la, nullptr, D3DLOCK_READONLY));
    const bool lockedB = SUCCEEDED(b->LockRect(0, &lb, nullptr, D3DLOCK_READONLY));
    // x is the blend's weight, 0 to 1 (the tick update passes 0 to 0.998); held in that range
    // so a blended value always lies between its two sources.
    x = x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f;
    if (lockedA && lockedB) {
        // trunc(x * (b - a)) for every difference, then the curve by blended value: the same
        // arithmetic per texel, looked up.
        int step[511];
        for (int diff = -255; diff <= 255; ++diff) {
            step[diff + 255] = static_cast<int>(x * static_cast<float>(diff));
        }
        uint32_t cover[256];
        for (int v = 0; v < 256; ++v) {
            cover[v] = cloudCurve.entries[v < 120 ? 0 : v - 120] * 0x01010101u;
        }
        for (int y = 0; y < kSize; ++y) {
            uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(d.pBits) +
                                                        static_cast<ptrdiff_t>(y) * d.Pitch);
            const BYTE* rowA =
                static_cast<const BYTE*>(la.pBits) + static_cast<ptrdiff_t>(y) * la.Pitch;
            const BYTE* rowB =
                static_cast<const BYTE*>(lb.pBits) + static_cast<ptrdiff_t>(y) * lb.Pitch;
            for (int t = 0; t < kSize; ++t) {
                const int va = rowA[t * 4];
                const int vb = rowB[t * 4];
                out[t] = cover[va + step[vb - va + 255]];
            }
        }
    }
    hr = target->UnlockRect(0);
    if (lockedA) {
        hr = a->UnlockRect(0);
    }
    if (lockedB) {
        hr = b->UnlockRect(0);
    }
    return hr;
}

// ---- the scroller text -------------------------------------------------------------------------

namespace {

constexpr char kEffectsModule[] = "GFX/GFX_Effects.cpp";

void TraceText(int line, const char* fileName, const char* what) {
    char message[512];
    std::snprintf(message, sizeof message, "%s: %s", fileName, what);
    DXTraceA(kEffectsModule, static_cast<DWORD>(line), E_FAIL, message, FALSE);
}

// Cuts the text into records as it streams past: a record ends after its line feed or at 255
// characters. Holds at most kMaxScrollerLines records.
class LineCutter {
public:
    // False once the text has more lines than the scroller keeps.
    bool put(char c) {
        if (n_ == 0 && lines_.size() == kMaxScrollerLines) {
            return false;
        }
        line_.text[n_++] = c;
        if (c == '\n' || n_ == sizeof line_.text - 1) {
            finishLine();
        }
        return true;
    }
    void finish() {
        if (n_ != 0) {
            finishLine();
        }
    }
    const std::vector<ScrollerLine>& lines() const { return lines_; }

private:
    void finishLine() {
        line_.text[n_] = 0;
        lines_.push_back(line_);
        line_ = ScrollerLine{};
        n_ = 0;
    }

    std::vector<ScrollerLine> lines_;
    ScrollerLine line_{};
    size_t n_ = 0;
};

} // namespace

// The file is read as raw bytes and the text-mode rules are applied here, the same on every
// platform: a carriage return right before a line feed is dropped, and a Ctrl-Z ends the text.
// One pass over the file in fixed chunks; the records are gathered and copied into the one
// block once, so the time is linear in the text and the memory bounded by kMaxScrollerLines.
int Engine::loadScrollerText(const char* fileName) {
    std::free(scrollerText);
    scrollerText = nullptr;
    scrollerLineCount = 0;
    FILE* file = std::fopen(fileName, "rb");
    if (!file) {
        TraceText(__LINE__, fileName, "cannot be opened; the scroller shows nothing");
        return 1;
    }
    LineCutter cutter;
    bool heldReturn = false; // a carriage return whose next character is not known yet
    bool stop = false;       // at a Ctrl-Z, or once the line limit is reached
    bool full = false;
    char chunk[4096];
    size_t got;
    while (!stop && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        for (size_t k = 0; k < got && !stop; ++k) {
            const char c = chunk[k];
            if (heldReturn) {
                heldReturn = false;
                if (c != '\n' && !cutter.put('\r')) {
                    full = stop = true;
                    break;
                }
            }
            if (c == 0x1A) {
                stop = true;
            } else if (c == '\r') {
                heldReturn = true;
            } else if (!cutter.put(c)) {
                full = stop = true;
            }
        }
    }
    if (heldReturn && !cutter.put('\r')) {
        full = true;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    cutter.finish();
    if (failed) {
        TraceText(__LINE__, fileName,
                  "cannot be read to its end; the scroller shows what was read");
    }
    if (full) {
        char what[96];
        std::snprintf(what, sizeof what, "more than %u lines; the scroller shows the first %u",
                      kMaxScrollerLines, kMaxScrollerLines);
        TraceText(__LINE__, fileName, what);
    }
    const std::vector<ScrollerLine>& lines = cutter.lines();
    if (lines.empty()) {
        return 1;
    }
    scrollerText = static_cast<ScrollerLine*>(std::malloc(lines.size() * sizeof(ScrollerLine)));
    if (!scrollerText) {
        TraceText(__LINE__, fileName, "no memory for the scroller's lines");
        return 1;
    }
    std::memcpy(scrollerText, lines.data(), lines.size() * sizeof(ScrollerLine));
    scrollerLineCount = static_cast<uint32_t>(lines.size());
    return 1;
}
