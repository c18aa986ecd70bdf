#include "archive/ArchiveEncode.h"
#include "archive/Lzari.h"
#include "archive/MatchFinder.h"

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
    LzariSymbolModel model;
    model.reset();
    LzariEncoderState coder(out);
    for (std::size_t i = 0; i < n;) {
        const Match m = matches[i];
        bool deferred = i + 1 < n && matches[i + 1].length > m.length;
        if (m.length > kLzariThreshold && !deferred) {
            coder.encodeChar(model, 255 - kLzariThreshold + m.length);
            coder.encodePosition(m.distance - 1u);
            i += m.length;
        } else {
            coder.encodeChar(model, input[i]);
            i += 1;
        }
    }
    coder.finish();
    return out;
}

} // namespace kelvarn::archive
