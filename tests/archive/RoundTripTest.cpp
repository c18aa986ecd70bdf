// Every input through both encoders and back through the decoders and the real reader.
#include "archive/ArchiveEncode.h"
#include "archive/ByteStream.h"
#include "archive/DataArchive.h"
#include "archive/Lzari.h"
#include "archive/Lzss.h"
#include "archive/MemoryDecode.h"
#include "platform/d3dx/dxtrace.h"
#include "tests/archive/ArchiveFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kelvarn::archive::test {
namespace {

// Encodes generated inputs, decodes them again and requires the same bytes back. The generators
// are seeded, so a failure repeats; Inputs joins their output with small edge cases, and
// ExpectRoundTrip sends a case through EncodeEntry and Decode for both compression methods. A
// separate test bounds the encoded sizes, since a round trip alone would not notice an encoder
// that misses matches. The last test packs the same inputs into one archive and loads them through
// LoadArchiveEntry.
struct InputCase {
    std::string label;
    Bytes data;
};

// Floats of a vertex grid, indices and small records: like a scene file.
Bytes SceneLikeBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        // Initializers in braces run left to right, so the three rng draws keep their order and a
        // seed gives the same record each time.
        float v[8] = {float(rng() % 64) * 16.0f,
                      float(rng() % 64) * 16.0f,
                      0.0f,
                      0.0f,
                      0.0f,
                      1.0f,
                      float(rng() % 1000) / 1000.0f,
                      0.5f};
        const auto* p = reinterpret_cast<const std::uint8_t*>(v);
        out.insert(out.end(), p, p + sizeof v);
    }
    // Records are 32 bytes, so the loop can overshoot: n = 100 makes four records, 128 bytes, and
    // the last is cut short.
    out.resize(n);
    return out;
}

Bytes MixedBytes(std::size_t n) {
    Bytes out;
    // One cycle of four chunks is 950,000 bytes, so 5 << 20 takes five cycles, then text, noise
    // and 42,880 bytes of a constant run. part also seeds the chunks, so the cycles differ.
    for (std::uint32_t part = 0; out.size() < n; ++part) {
        Bytes chunk;
        switch (part % 4) {
        case 0:
            chunk = TextBytes(300000, part);
            break;
        case 1:
            chunk = RandomBytes(150000, part);
            break;
        case 2:
            chunk = Bytes(100000, std::uint8_t(part));
            break;
        default:
            chunk = SceneLikeBytes(400000, part);
            break;
        }
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    out.resize(n);
    return out;
}

// A random block of `period` bytes, repeated.
Bytes Periodic(std::size_t period, int times, std::uint32_t seed) {
    const Bytes block = RandomBytes(period, seed);
    Bytes out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// The period of 4,097 is one more than the distance of 4,096 that EncodersFindTheLongestMatches
// relies on, so the two lie on either side of that edge.
std::vector<InputCase> Inputs() {
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"two bytes", {0x20, 0x20}},
        {"one byte repeated 100 kB", Bytes(100000, 'x')},
        {"spaces like the initial window", Bytes(9000, ' ')},
        {"random 300 kB", RandomBytes(300000, 1)},
        {"text 500 kB", TextBytes(500000, 2)},
        {"scene-like 300 kB", SceneLikeBytes(300000, 3)},
        {"period 4097", Periodic(4097, 20, 4)},
        // Matches 4,090 back read a source just ahead of the bytes they write.
        {"period 4090", Periodic(4090, 6, 5)},
    };
}

// Window bytes a stream must never read before writing are set to garbage first.
Bytes Decode(int method, const Bytes& stored, std::size_t size, std::uint64_t& produced) {
    Bytes out(size, 0);
    MemorySource src(stored.data(), stored.size());
    BoundedSink sink(out.data(), out.size());
    Window window;
    window.fill(0xA5);
    if (method == kMethodLzss) {
        LzssDecode(src, sink, window);
    } else {
        LzariSymbolModel model;
        LzariDecode(src, sink, window, model);
    }
    // out starts zeroed at full size, so comparing bytes alone would miss a decoder that stops
    // short of trailing zeros; the sink's count shows it.
    produced = sink.position();
    return out;
}

void ExpectRoundTrip(const InputCase& c) {
    for (int method : {kMethodLzss, kMethodLzari}) {
        Bytes stored = EncodeEntry(c.data, method);
        std::uint64_t produced = 0;
        Bytes back = Decode(method, stored, c.data.size(), produced);
        EXPECT_EQ(produced, c.data.size()) << c.label << ", method " << method;
        EXPECT_TRUE(back == c.data) << c.label << ", method " << method;
    }
}

TEST(RoundTrip, EveryInputThroughBothMethods) {
    for (const InputCase& c : Inputs()) {
        ExpectRoundTrip(c);
    }
}

TEST(RoundTrip, FiveMegabyteMixedFile) {
    ExpectRoundTrip({"5 MB mixed", MixedBytes(5 << 20)});
}

TEST(RoundTrip, EncodersFindTheLongestMatches) {
    const Bytes repeated(100000, 'x');
    // One literal, then the longest matches the format allows, each overlapping its output.
    const std::size_t matches = (repeated.size() - 1 + 17) / 18;
    const std::size_t tokens = 1 + matches;
    // Here 99,999 bytes follow the literal: 5,556 matches of up to 18 bytes, 5,557 tokens and 695
    // flag bytes, so 1 + 11,112 + 695 = 11,808.
    EXPECT_EQ(EncodeLzss(repeated).size(), 1 + 2 * matches + (tokens + 7) / 8);
    EXPECT_LT(EncodeLzari(repeated).size(), repeated.size() / 40);
    // A 4 KiB random block repeated: only a match 4,096 back finds it again.
    Bytes block = RandomBytes(4096, 9), twice = block;
    twice.insert(twice.end(), block.begin(), block.end());
    // The second copy takes about 228 matches, some 485 bytes with flags, so 1,000 leaves room; as
    // literals it would cost over 4,096.
    EXPECT_LT(EncodeLzss(twice).size(), EncodeLzss(block).size() + 1000);
    EXPECT_LT(EncodeLzari(twice).size(), EncodeLzari(block).size() + 1000);
    // Random data does not grow beyond one flag bit per literal.
    Bytes noise = RandomBytes(80000, 10);
    EXPECT_LE(EncodeLzss(noise).size(), noise.size() + noise.size() / 8);
}

TEST(RoundTrip, ThroughTheReaderForEveryMethod) {
    ScratchDir dir;
    std::vector<PackedEntry> entries;
    std::vector<InputCase> inputs = Inputs();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        for (int method : {kMethodStored, kMethodLzss, kMethodLzari}) {
            PackedEntry e;
            e.name = "in" + std::to_string(i) + "-m" + std::to_string(method);
            e.method = std::int16_t(method);
            e.unpackedSize = std::uint32_t(inputs[i].data.size());
            e.stored = EncodeEntry(inputs[i].data, method);
            entries.push_back(std::move(e));
        }
    }
    Bytes archive;
    std::string error;
    ASSERT_TRUE(BuildArchive(entries, archive, error)) << error;
    const std::string path = dir.file("RoundTrip.dat");
    WriteFile(path, archive);

    ScopedTraceCapture capture;
    // One buffer serves all the loads, so a short entry after a long one, such as 9,000 bytes
    // after 100,000, must not keep old bytes.
    ArchiveBuffer buffer;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        for (int method : {kMethodStored, kMethodLzss, kMethodLzari}) {
            // The names were packed in lower case, so these lookups succeed only if case is
            // ignored.
            std::string name = "IN" + std::to_string(i) + "-M" + std::to_string(method);
            std::int32_t size = LoadArchiveEntry(path.c_str(), name.c_str(), buffer);
            EXPECT_EQ(size, std::int32_t(inputs[i].data.size())) << name;
            EXPECT_TRUE(buffer == inputs[i].data) << inputs[i].label << ", method " << method;
        }
    }
    // Capture began after the archive was written, so this covers the loads alone: a successful
    // one must trace nothing.
    EXPECT_TRUE(capture.records().empty());
}

// A complete stream takes no bit it does not hold beyond the decoder's look-ahead; the same
// stream short of its last bytes is known to be cut, whatever it decodes to.
TEST(RoundTrip, LzariTellsACompleteStreamFromOneCutShort) {
    const struct {
        const char* label;
        Bytes data;
    } kInputs[] = {
        {"one byte", ToBytes("x")},
        {"abc", ToBytes("abcabcabc")},
        {"text", TextBytes(5000, 11)},
        {"random", RandomBytes(3000, 12)},
        {"one run", Bytes(20000, 'z')},
        {"text and noise",
         [] {
             Bytes b = TextBytes(2000, 13);
             Bytes r = RandomBytes(700, 14);
             b.insert(b.end(), r.begin(), r.end());
             return b;
         }()},
    };
    for (const auto& input : kInputs) {
        SCOPED_TRACE(input.label);
        const Bytes stream = EncodeLzari(input.data);
        Bytes out(input.data.size());
        std::uint64_t missingBits = 1;
        EXPECT_EQ(DecodeLzariBuffer(stream, out, &missingBits), input.data.size());
        EXPECT_EQ(missingBits, 0u);
        EXPECT_TRUE(out == input.data);
        for (std::size_t cut = 1; cut <= 8 && cut + 4 < stream.size(); ++cut) {
            const Bytes shorter(stream.begin(), stream.end() - std::ptrdiff_t(cut));
            missingBits = 0;
            DecodeLzariBuffer(shorter, out, &missingBits);
            EXPECT_GT(missingBits, 0u) << "cut by " << cut;
        }
    }
}

} // namespace
} // namespace kelvarn::archive::test
