// Method 2: LZARI, LZSS-style matches of 3 to 60 bytes into a 4,096-byte window, with literals
// and match lengths coded as one adaptive alphabet of 314 codes and match positions under a
// fixed distribution, both by a 15-bit arithmetic coder.
//
// Purpose: the decoder of archive entries stored with method 2, as a template over any byte
// source and sink (ByteStream.h), and the models and constants that the encoder
// (ArchiveEncode.h) must share with it bit for bit.
//
// Stream: a 4-byte length L, most significant byte first, then the coded bits, each byte most
// significant bit first. Codes 0..255 are literal bytes, codes 256..313 matches of length
// code - 253; a match position p copies from p + 1 bytes back. Bits past the end of the input
// read as 1.
//
// Use: LzariDecode(source, sink, window, model). It returns after producing at least L bytes,
// at once when L is 0 or the source ends inside the length field, and as soon as the sink is
// full: what a stream would decode to past the sink's capacity is dropped anyway, so the rest
// of L is counted with sink.skip() instead of being decoded (a hostile L of 4 GiB costs
// nothing). Indices 4,036..4,095 of the window keep what an earlier run left there.
// A stream cut short still decodes to L bytes, the missing bits reading as 1; LzariDecode then
// returns how many bits it took from past the end (beyond the few every stream's last code
// reads ahead), so that the caller can report the damage.
// No allocation, one pass; the tables are fixed-size.
#pragma once

#include "archive/ByteStream.h"
#include "archive/Lzss.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kelvarn::archive {

inline constexpr unsigned kLzariMaxMatch = 60; // F
inline constexpr unsigned kLzariThreshold = 2; // matches are longer than this
inline constexpr unsigned kLzariCodes = 314;   // 256 - THRESHOLD + F
inline constexpr unsigned kLzariStart = kWindowSize - kLzariMaxMatch; // 4,036
inline constexpr std::uint32_t kQ1 = 0x8000;
inline constexpr std::uint32_t kQ2 = 0x10000;
inline constexpr std::uint32_t kQ3 = 0x18000;
inline constexpr std::uint32_t kQ4 = 0x20000;
inline constexpr std::uint32_t kMaxCum = kQ1 - 1;
inline constexpr unsigned kLzariCodeBits = 17; // 15 + 2 bits read when the decoder starts
// The decoder reads kLzariCodeBits ahead of the interval it has settled, and an encoder's last
// two bits settle the final interval: a complete stream is read at most 15 bits past its end.
// More than that, and bits that decided the output were never stored: the stream is cut short.
inline constexpr unsigned kLzariTailBits = kLzariCodeBits - 2;

// Adaptive model of the 314 codes: symbols 1..314 in order of falling frequency.
struct LzariSymbolModel {
    std::uint32_t symFreq[kLzariCodes + 1];
    std::uint32_t symCum[kLzariCodes + 1];
    std::uint16_t symToChar[kLzariCodes + 1];
    std::uint16_t charToSym[kLzariCodes];

    void reset() {
        symCum[kLzariCodes] = 0;
        for (unsigned sym = kLzariCodes; sym >= 1; --sym) {
            unsigned ch = sym - 1;
            charToSym[ch] = std::uint16_t(sym);
            symToChar[sym] = std::uint16_t(ch);
            symFreq[sym] = 1;
            symCum[sym - 1] = symCum[sym] + 1;
        }
        symFreq[0] = 0; // sentinel: differs from symFreq[1], stops the walk in update()
    }

    void update(unsigned sym) {
        if (symCum[0] >= kMaxCum) {
            std::uint32_t c = 0;
            for (unsigned i = kLzariCodes; i >= 1; --i) {
                symCum[i] = c;
                symFreq[i] = (symFreq[i] + 1) >> 1;
                c += symFreq[i];
            }
            symCum[0] = c;
        }
        unsigned i = sym;
        while (symFreq[i] == symFreq[i - 1]) {
            --i;
        }
        if (i < sym) {
            unsigned chI = symToChar[i];
            unsigned chSym = symToChar[sym];
            symToChar[i] = std::uint16_t(chSym);
            symToChar[sym] = std::uint16_t(chI);
            charToSym[chI] = std::uint16_t(sym);
            charToSym[chSym] = std::uint16_t(i);
        }
        ++symFreq[i];
        AddOneBelow(i);
    }

private:
    // symCum[0..n) += 1, four at a time: the walk is the decoder's hottest loop.
    void AddOneBelow(unsigned n) {
        using Lanes = std::uint32_t __attribute__((vector_size(16)));
        const Lanes one = {1, 1, 1, 1};
        unsigned j = 0;
        for (; j + 4 <= n; j += 4) {
            Lanes v;
            std::memcpy(&v, symCum + j, sizeof v);
            v += one;
            std::memcpy(symCum + j, &v, sizeof v);
        }
        for (; j < n; ++j) {
            ++symCum[j];
        }
    }
};

// Fixed model of the 4,096 positions: position p owns [positionCum[p + 1], positionCum[p]).
inline constexpr std::array<std::uint32_t, kWindowSize + 1> kLzariPositionCum = [] {
    std::array<std::uint32_t, kWindowSize + 1> cum{};
    cum[kWindowSize] = 0;
    for (unsigned i = kWindowSize; i >= 1; --i) {
        cum[i - 1] = cum[i] + 10000 / (i + 200);
    }
    return cum;
}();
static_assert(kLzariPositionCum[0] == 28568);

// The symbol search: the smallest sym in 1..314 with symCum[sym] <= x. symCum falls strictly to
// symCum[314] = 0, so this is the binary search i = 1, j = 314, "symCum[k] > x: i = k + 1,
// else j = k", done without branches.
inline unsigned FirstSymbolAtOrBelow(const std::uint32_t (&symCum)[kLzariCodes + 1],
                                     std::uint32_t x) {
    const std::uint32_t* base = symCum + 1;
    unsigned n = kLzariCodes;
    while (n > 1) {
        unsigned half = n / 2;
        base += half & (0u - unsigned(base[half - 1] > x)); // a mask, not a branch
        n -= half;
    }
    return unsigned(base - symCum) + (*base > x);
}

// The position search as a table: for x below positionCum[0], the position p with
// positionCum[p + 1] <= x < positionCum[p].
inline constexpr auto kLzariPositionOf = [] {
    std::array<std::uint16_t, kLzariPositionCum[0]> table{};
    unsigned p = kWindowSize - 1;
    for (std::uint32_t x = 0; x < kLzariPositionCum[0]; ++x) {
        while (kLzariPositionCum[p] <= x) {
            --p;
        }
        table[x] = std::uint16_t(p);
    }
    return table;
}();

template <class Source> class LzariBitReader {
public:
    explicit LzariBitReader(Source& in) : in_(in) {}
    unsigned bit() {
        mask_ >>= 1;
        if (mask_ == 0) {
            int c = in_.next();
            ends_ += c < 0;
            buffer_ = unsigned(c); // end-of-input (-1) makes every further bit 1
            mask_ = 0x80;
        }
        return (buffer_ & mask_) != 0;
    }
    // Bits taken after the input ended: they all read as 1 and came from no stored byte.
    std::uint64_t bitsPastEnd() const {
        return ends_ == 0 ? 0 : 8 * ends_ - unsigned(std::countr_zero(mask_));
    }

private:
    Source& in_;
    unsigned buffer_ = 0;
    unsigned mask_ = 0;
    std::uint64_t ends_ = 0; // end-of-input values taken
};

// The arithmetic decoder's interval and code value with the normalisation shared by both models.
template <class Source> class LzariDecoderState {
public:
    explicit LzariDecoderState(Source& in) : bits_(in) {}

    void start() {
        for (unsigned i = 0; i < kLzariCodeBits; ++i) {
            value_ = 2 * value_ + bits_.bit();
        }
    }

    unsigned decodeChar(LzariSymbolModel& model) {
        std::uint32_t range = high_ - low_;
        std::uint32_t total = model.symCum[0];
        std::uint32_t x = ((value_ - low_ + 1) * total - 1) / range;
        unsigned sym = FirstSymbolAtOrBelow(model.symCum, x);
        high_ = low_ + range * model.symCum[sym - 1] / total;
        low_ = low_ + range * model.symCum[sym] / total;
        normalise();
        unsigned code = model.symToChar[sym];
        model.update(sym);
        return code;
    }

    std::uint64_t bitsPastEnd() const { return bits_.bitsPastEnd(); }

    unsigned decodePosition() {
        const auto& cum = kLzariPositionCum;
        std::uint32_t range = high_ - low_;
        std::uint32_t x = ((value_ - low_ + 1) * cum[0] - 1) / range;
        // Only a broken stream gives x >= cum[0]; the search then ends at position 0.
        unsigned position = x < cum[0] ? kLzariPositionOf[x] : 0;
        high_ = low_ + range * cum[position] / cum[0];
        low_ = low_ + range * cum[position + 1] / cum[0];
        normalise();
        return position;
    }

private:
    void normalise() {
        for (;;) {
            if (low_ >= kQ2) {
                value_ -= kQ2;
                low_ -= kQ2;
                high_ -= kQ2;
            } else if (low_ >= kQ1 && high_ <= kQ3) {
                value_ -= kQ1;
                low_ -= kQ1;
                high_ -= kQ1;
            } else if (high_ > kQ2) {
                return;
            }
            low_ += low_;
            high_ += high_;
            value_ = 2 * value_ + bits_.bit();
        }
    }

    LzariBitReader<Source> bits_;
    std::uint32_t low_ = 0;
    std::uint32_t high_ = kQ4;
    std::uint32_t value_ = 0;
};

template <class Source, class Sink>
[[gnu::always_inline]] inline std::uint64_t LzariRun(Source& in, Sink& out, Window& window,
                                                     LzariSymbolModel& model) {
    std::uint32_t length = 0;
    for (int k = 0; k < 4; ++k) {
        int c = in.next();
        if (c < 0) {
            return 0; // no length: nothing to decode
        }
        length = length << 8 | unsigned(c);
    }
    if (length == 0) {
        return 0;
    }
    LzariDecoderState<Source> coder(in);
    coder.start();
    model.reset();
    std::memset(window.data(), ' ', kLzariStart);
    unsigned r = kLzariStart;
    std::uint64_t count = 0;
    while (count < length) {
        if (out.full()) {
            out.skip(length - count); // what would follow is dropped anyway
            break;
        }
        unsigned c = coder.decodeChar(model);
        if (c < 256) {
            out.put(std::uint8_t(c));
            window[r] = std::uint8_t(c);
            r = (r + 1) & kWindowMask;
            ++count;
        } else {
            unsigned matchLength = c - (255 - kLzariThreshold);
            unsigned start = (r - coder.decodePosition() - 1) & kWindowMask;
            for (unsigned k = 0; k < matchLength; ++k) {
                std::uint8_t b = window[(start + k) & kWindowMask];
                out.put(b);
                window[r] = b;
                r = (r + 1) & kWindowMask;
            }
            count += matchLength;
        }
    }
    const std::uint64_t past = coder.bitsPastEnd();
    return past > kLzariTailBits ? past - kLzariTailBits : 0;
}

// Returns how many bits the decoding took from past the end of the input beyond what a complete
// stream needs: 0 when every bit that decided the output was in the input.
template <class Source, class Sink>
inline std::uint64_t LzariDecode(Source& source, Sink& sink, Window& window,
                                 LzariSymbolModel& model) {
    Source in = source; // working copies: see ByteStream.h
    Sink out = sink;
    std::uint64_t missingBits = LzariRun(in, out, window, model);
    source = in;
    sink = out;
    return missingBits;
}

} // namespace kelvarn::archive
