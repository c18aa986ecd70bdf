// Both decoders against hand-made streams, and the adaptive model's invariants.
#include "archive/ByteStream.h"
#include "archive/Lzari.h"
#include "archive/Lzss.h"
#include "archive/MemoryDecode.h"
#include "tests/archive/ArchiveFixture.h"

#include <gtest/gtest.h>

namespace kelvarn::archive::test {
namespace {

// Counts every call, end-of-input included.
class CountingSource {
public:
    explicit CountingSource(const Bytes& b) : inner_(b.data(), b.size()) {}
    int next() {
        ++calls_;
        return inner_.next();
    }
    // Readable after a decode because the decoder works on the caller's source object, not on a
    // copy.
    int calls() const { return calls_; }

private:
    MemorySource inner_;
    int calls_ = 0;
};

struct StreamCase {
    const char* label;
    Bytes stream;
    std::string expected;
};

// A flag byte is used from its lowest bit up: 1 announces a literal, 0 a two-byte match. In EE F3
// the high nibble of the second byte extends the position to 0xFEE, where the first output byte
// was put, and the low nibble gives the length 3 + 3 = 6. The copy reads bytes it has just
// written, so one 'A' becomes seven. A match of 00 00 has the minimum length 3 and finds the
// spaces the window starts with.
TEST(LzssDecoder, DecodesTheReferenceStreams) {
    const StreamCase cases[] = {
        {"eight literals", {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "ABCDEFGH"},
        {"match into the initial spaces", {0x00, 0x00, 0x00}, "   "},
        {"match overlapping its own output", {0x01, 'A', 0xEE, 0xF3}, "AAAAAAA"},
        {"empty stream", {}, ""},
        {"ends after a flag byte", {0x00}, ""},
        {"ends between the two match bytes", {0x00, 0x00}, ""},
        {"literal cut short after output", {0x03, 'x'}, "x"},
        {"second flag byte",
         {0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0x01, '9'},
         "123456789"},
    };
    for (const StreamCase& c : cases) {
        // 64 bytes exceed the longest expected output, so the returned count is also the number of
        // bytes stored and can bound the comparison.
        Bytes out(64, 0xCC);
        std::uint64_t n = DecodeLzssBuffer(c.stream, out);
        EXPECT_EQ(n, c.expected.size()) << c.label;
        EXPECT_EQ(std::string(out.begin(), out.begin() + std::ptrdiff_t(n)), c.expected) << c.label;
    }
}

TEST(LzssDecoder, SinkStoresNothingPastItsCapacityButCountsIt) {
    Bytes stream = {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    Bytes guarded(9, 0xEE);
    // The span covers five of the nine bytes, which leaves index 5 as a guard. The result is still
    // 8, so a caller can tell from the count that output was lost.
    EXPECT_EQ(DecodeLzssBuffer(stream, std::span(guarded).first(5)), 8u);
    EXPECT_EQ(std::string(guarded.begin(), guarded.begin() + 5), "ABCDE");
    EXPECT_EQ(guarded[5], 0xEE);
}

TEST(LzariDecoder, ZeroLengthReadsOnlyTheLength) {
    Bytes stream = {0, 0, 0, 0, 0xAB, 0xCD};
    CountingSource src(stream);
    Bytes out(8, 0xCC);
    BoundedSink sink(out.data(), out.size());
    Window window{};
    LzariSymbolModel model;
    LzariDecode(src, sink, window, model);
    EXPECT_EQ(sink.position(), 0u);
    // Four calls are the four length bytes. With length zero the decoder must return before it
    // fills its code register, or AB and CD would be consumed too.
    EXPECT_EQ(src.calls(), 4);
    EXPECT_EQ(out, Bytes(8, 0xCC));
}

TEST(LzariDecoder, DecodesAbcAbcAbcTakingOneValuePastTheEnd) {
    // The first four bytes are the length 9; the other seven carry the coded symbols.
    Bytes stream = {0x00, 0x00, 0x00, 0x09, 0xB0, 0xA8, 0xC1, 0xE1, 0x5A, 0x70, 0x10};
    CountingSource src(stream);
    Bytes out(16, 0);
    BoundedSink sink(out.data(), out.size());
    Window window{};
    LzariSymbolModel model;
    LzariDecode(src, sink, window, model);
    EXPECT_EQ(sink.position(), 9u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 9), "abcabcabc");
    EXPECT_EQ(src.calls(), 12); // eleven bytes and one end-of-input
}

TEST(LzariDecoder, LengthIsBigEndianAndCutShortStreamsStillReachIt) {
    // Nothing but the length 00 00 01 00: every code bit reads as 1.
    Bytes stream = {0x00, 0x00, 0x01, 0x00};
    Bytes out(1 << 17, 0);
    std::uint64_t n = DecodeLzariBuffer(stream, out);
    // The length is tested between symbols, so a last match that begins below 256 may run past it
    // by at most kLzariMaxMatch - 1 bytes. Read as little-endian, the same four bytes would mean
    // 65536 and break the upper bound.
    EXPECT_GE(n, 256u);
    EXPECT_LT(n, 256u + kLzariMaxMatch);
}

TEST(LzariDecoder, StopsAtAFullSinkAndCountsTheRestOfTheLength) {
    Bytes stream = {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34};
    Bytes out(1000, 0);
    // The sink is full after 1000 bytes, yet the result is the whole declared length. Decoding can
    // end there without working through 4 GiB just to count it.
    EXPECT_EQ(DecodeLzariBuffer(stream, out), 0xFFFFFFFFu);
}

TEST(LzariDecoder, StreamShorterThanItsLengthFieldDecodesNothing) {
    Bytes out(4, 0xCC);
    EXPECT_EQ(DecodeLzariBuffer(Bytes{0x00, 0x01}, out), 0u);
    EXPECT_EQ(out, Bytes(4, 0xCC));
}

// Symbols are numbered from 1 in order of falling frequency, and symCum[s] is the sum of the
// frequencies after s, which makes symCum[0] the total. A frequency of zero would leave a symbol
// with no code range. The two maps between codes and symbols must stay inverse to each other
// whenever symbols swap places.
bool ModelIsConsistent(const LzariSymbolModel& m) {
    for (unsigned s = 1; s <= kLzariCodes; ++s) {
        if (m.symFreq[s] == 0 || m.symCum[s - 1] != m.symCum[s] + m.symFreq[s] ||
            (s > 1 && m.symFreq[s] > m.symFreq[s - 1]) || m.charToSym[m.symToChar[s]] != s) {
            return false;
        }
    }
    // The loop checks only differences between neighbours; this anchors the sums at zero.
    return m.symCum[kLzariCodes] == 0;
}

TEST(LzariModel, StartsFlatAndMovesAUsedSymbolToTheTop) {
    LzariSymbolModel m;
    m.reset();
    EXPECT_EQ(m.symCum[0], 314u);
    EXPECT_TRUE(ModelIsConsistent(m));
    unsigned sym = m.charToSym['a'];
    // If 'a' already stood at the top, the move checked below would prove nothing.
    ASSERT_NE(sym, 1u);
    m.update(sym);
    EXPECT_EQ(m.charToSym['a'], 1u);
    EXPECT_EQ(m.symFreq[1], 2u);
    EXPECT_EQ(m.symCum[0], 315u);
    EXPECT_TRUE(ModelIsConsistent(m));
}

TEST(LzariModel, HalvingAtTheLimitRoundsUpAndKeepsTheOrder) {
    LzariSymbolModel m;
    m.reset();
    std::mt19937 rng(7);
    bool halved = false;
    for (int i = 0; i < 200000; ++i) {
        // Skewed use, so some symbols stay at frequency 1 through several halvings.
        unsigned code = rng() % 4 == 0 ? rng() % kLzariCodes : rng() % 8;
        std::uint32_t before = m.symCum[0];
        // The symbol is looked up anew each time, because an update may renumber it.
        m.update(m.charToSym[code]);
        // An ordinary update raises the total by one, so a smaller total shows that the
        // frequencies were halved.
        halved |= m.symCum[0] < before;
        ASSERT_LT(m.symCum[0], kMaxCum + 1) << "at step " << i;
        ASSERT_TRUE(ModelIsConsistent(m)) << "at step " << i;
    }
    EXPECT_TRUE(halved);
}

} // namespace
} // namespace kelvarn::archive::test

namespace kelvarn::archive::test {
namespace {

// The binary search as the format describes it: i = 1, j = n; symCum[k] > x: i = k + 1.
unsigned ReferenceSearch(const std::uint32_t* cum, unsigned n, std::uint32_t x) {
    unsigned i = 1, j = n;
    while (i < j) {
        unsigned k = (i + j) / 2;
        if (cum[k] > x) {
            i = k + 1;
        } else {
            j = k;
        }
    }
    return i;
}

TEST(LzariModel, FastSearchesFindWhatTheBinarySearchFinds) {
    LzariSymbolModel m;
    m.reset();
    std::mt19937 rng(3);
    for (int round = 0; round < 6; ++round) {
        // The three values from the total upwards lie outside every symbol's range; both searches
        // must still agree there, on symbol 1.
        for (std::uint32_t x = 0; x < m.symCum[0] + 3; ++x) {
            ASSERT_EQ(FirstSymbolAtOrBelow(m.symCum, x), ReferenceSearch(m.symCum, kLzariCodes, x))
                << "x " << x << ", round " << round;
        }
        for (int i = 0; i < 5000; ++i) {
            // Each round favours the first 20 codes more strongly, so the searches meet both flat
            // and steep tables.
            m.update(m.charToSym[rng() % (round + 2) == 0 ? rng() % kLzariCodes : rng() % 20]);
        }
    }
    for (std::uint32_t x = 0; x < kLzariPositionCum[0]; ++x) {
        // The position table counts from 0 and the search from 1, hence the added one.
        ASSERT_EQ(kLzariPositionOf[x] + 1u,
                  ReferenceSearch(kLzariPositionCum.data(), kWindowSize, x))
            << "x " << x;
    }
}

} // namespace
} // namespace kelvarn::archive::test
