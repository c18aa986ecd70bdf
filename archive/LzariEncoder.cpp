#include "archive/ArchiveEncode.h"
#include "archive/Lzari.h"
#include "archive/MatchFinder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace kelvarn::archive {

namespace {

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(unsigned bit) {
        if (bit) {
            byte_ |= mask_;
        }
        mask_ >>= 1;
        if (mask_ == 0) {
            out_.push_back(std::uint8_t(byte_));
            byte_ = 0;
            mask_ = 0x80;
        }
    }
    void flush() {
        if (mask_ != 0x80) {
            out_.push_back(std::uint8_t(byte_));
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    unsigned byte_ = 0;
    unsigned mask_ = 0x80;
};

// The arithmetic encoder the decoder in Lzari.h undoes: the same interval arithmetic, with the
// bits of an interval that straddles the middle held back until it leaves it.
class LzariEncoderState {
public:
    explicit LzariEncoderState(std::vector<std::uint8_t>& out) : bits_(out) {}

    void encodeChar(LzariSymbolModel& model, unsigned code) {
        unsigned sym = model.charToSym[code];
        narrow(model.symCum[sym - 1], model.symCum[sym], model.symCum[0]);
        model.update(sym);
    }

    void encodePosition(unsigned position) {
        const auto& cum = kLzariPositionCum;
        narrow(cum[position], cum[position + 1], cum[0]);
    }

    // Two more bits pick a quarter inside the final interval; whatever follows is irrelevant.
    void finish() {
        ++pending_;
        emit(low_ < kQ1 ? 0 : 1);
        bits_.flush();
    }

private:
    void narrow(std::uint32_t cumHigh, std::uint32_t cumLow, std::uint32_t total) {
        std::uint32_t range = high_ - low_;
        high_ = low_ + range * cumHigh / total;
        low_ = low_ + range * cumLow / total;
        for (;;) {
            if (high_ <= kQ2) {
                emit(0);
            } else if (low_ >= kQ2) {
                emit(1);
                low_ -= kQ2;
                high_ -= kQ2;
            } else if (low_ >= kQ1 && high_ <= kQ3) {
                ++pending_;
                low_ -= kQ1;
                high_ -= kQ1;
            } else {
                return;
            }
            low_ += low_;
            high_ += high_;
        }
    }

    void emit(unsigned bit) {
        bits_.put(bit);
        for (; pending_ > 0; --pending_) {
            bits_.put(!bit);
        }
    }

    BitWriter bits_;
    std::uint32_t low_ = 0;
    std::uint32_t high_ = kQ4;
    std::uint64_t pending_ = 0;
};

// For each input position that starts a token, 0 for a literal or the match length.
using Parse = std::vector<std::uint8_t>;

// A match unless the next byte starts a longer one.
Parse LazyParse(std::span<const std::uint8_t> input, const std::vector<Match>& matches) {
    const std::size_t n = input.size();
    Parse take(n, 0);
    for (std::size_t i = 0; i < n;) {
        const unsigned len = matches[i].length;
        bool deferred = i + 1 < n && matches[i + 1].length > len;
        if (len > kLzariThreshold && !deferred) {
            take[i] = std::uint8_t(len);
            i += len;
        } else {
            i += 1;
        }
    }
    return take;
}

// The sequence of tokens with the fewest bits, pricing each code by how often a first parse
// used it and each position by the fixed position model. Every length up to a position's
// longest match is a match there too, at the same distance.
Parse CheapestParse(std::span<const std::uint8_t> input, const std::vector<Match>& matches,
                    const Parse& first) {
    const std::size_t n = input.size();
    double freq[kLzariCodes];
    std::fill(std::begin(freq), std::end(freq), 0.5);
    double total = 0.5 * kLzariCodes;
    for (std::size_t i = 0; i < n; i += first[i] ? first[i] : 1) {
        freq[first[i] ? 255 - kLzariThreshold + first[i] : input[i]] += 1;
        total += 1;
    }
    double codeBits[kLzariCodes];
    for (unsigned c = 0; c < kLzariCodes; ++c) {
        codeBits[c] = std::log2(total / freq[c]);
    }
    static const auto positionBits = [] {
        std::array<double, kWindowSize> bits{};
        for (unsigned p = 0; p < kWindowSize; ++p) {
            bits[p] = std::log2(double(kLzariPositionCum[0]) /
                                double(kLzariPositionCum[p] - kLzariPositionCum[p + 1]));
        }
        return bits;
    }();

    std::vector<double> cost(n + 1, 0.0);
    Parse take(n, 0);
    for (std::size_t i = n; i-- > 0;) {
        double best = codeBits[input[i]] + cost[i + 1];
        unsigned choice = 0;
        const unsigned longest = matches[i].length;
        if (longest > kLzariThreshold) {
            const double where = positionBits[matches[i].distance - 1u];
            for (unsigned len = kLzariThreshold + 1; len <= longest; ++len) {
                double c = codeBits[255 - kLzariThreshold + len] + where + cost[i + len];
                if (c < best) {
                    best = c;
                    choice = len;
                }
            }
        }
        cost[i] = best;
        take[i] = std::uint8_t(choice);
    }
    return take;
}

// Above this the second parse's work arrays (8 bytes a byte) are not worth their memory.
constexpr std::size_t kCheapestParseLimit = 64u << 20;

} // namespace

std::vector<std::uint8_t> EncodeLzari(std::span<const std::uint8_t> input) {
    const std::size_t n = input.size();
    if (n > 0xFFFFFFFFu) {
        throw std::length_error("EncodeLzari: input of 4 GiB or more");
    }
    std::vector<std::uint8_t> out;
    out.reserve(n / 2 + 16);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(std::uint8_t(n >> shift));
    }
    if (n == 0) {
        return out;
    }
    const std::vector<Match> matches = FindLongestMatches(input, kLzariStart, kLzariMaxMatch);
    Parse take = LazyParse(input, matches);
    if (n <= kCheapestParseLimit) {
        take = CheapestParse(input, matches, take);
    }
    LzariSymbolModel model;
    model.reset();
    LzariEncoderState coder(out);
    for (std::size_t i = 0; i < n;) {
        if (take[i] != 0) {
            coder.encodeChar(model, 255 - kLzariThreshold + take[i]);
            coder.encodePosition(matches[i].distance - 1u);
            i += take[i];
        } else {
            coder.encodeChar(model, input[i]);
            i += 1;
        }
    }
    coder.finish();
    return out;
}

} // namespace kelvarn::archive
