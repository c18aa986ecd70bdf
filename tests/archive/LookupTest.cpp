// Finding entries by name, and what a load leaves behind.
#include "archive/ArchiveEncode.h"
#include "archive/DataArchive.h"
#include "platform/d3dx/dxtrace.h"
#include "tests/archive/ArchiveFixture.h"

#include <gtest/gtest.h>

namespace kelvarn::archive::test {
namespace {

// Looks up entries in an archive made by the real encoder and checks the text, the reports and the
// state a load leaves behind. SetUp encodes a small table of entries, joins them with BuildArchive
// and writes the result to a scratch folder that lasts for one test. Most lookups go through Load,
// which returns the content as text. The last test calls the find and read steps separately; they
// share the current archive path and the current entry, so a complete load has to come first.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters, because the first two names differ only in case and the earlier one
        // must win. The umlaut bytes C4 and E4 differ by 0x20, just as ASCII upper and lower case
        // do, so folding beyond ASCII would merge those two entries. The 15-letter name fills the
        // 16-byte field up to its terminator. The hex escapes end correctly only because P and p
        // are not hex digits.
        const struct {
            const char* name;
            int method;
            std::string content;
        } kEntries[] = {
            {"Light.Bmp", kMethodStored, "first light"},
            {"LIGHT.bmp", kMethodLzss, "second light, never loaded"},
            {"\xC4PFEL", kMethodStored, "upper umlaut"},
            {"\xE4pfel", kMethodLzari, "lower umlaut"},
            {"ABCDEFGHIJKLMNO", kMethodLzari, "fifteen characters"},
            {"Empty", kMethodLzss, ""},
            {"Last", kMethodStored, "the last entry"},
        };
        std::vector<PackedEntry> entries;
        for (const auto& k : kEntries) {
            PackedEntry e;
            e.name = k.name;
            e.method = std::int16_t(k.method);
            // Taken from the plain text, since the encoded bytes may have another length.
            e.unpackedSize = std::uint32_t(k.content.size());
            e.stored = EncodeEntry(ToBytes(k.content), k.method);
            entries.push_back(std::move(e));
        }
        Bytes bytes;
        std::string error;
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // missing archive.
        ASSERT_TRUE(BuildArchive(entries, bytes, error)) << error;
        path_ = dir_.file("Textures.dat");
        WriteFile(path_, bytes);
    }

    std::string Load(const char* name, std::int32_t* size = nullptr) {
        ArchiveBuffer buffer;
        std::int32_t n = LoadArchiveEntry(path_.c_str(), name, buffer);
        // Checked on each load, so a returned size that disagrees with the buffer shows up in
        // whichever test caused it.
        EXPECT_EQ(std::size_t(n), buffer.size()) << name;
        if (size != nullptr) {
            *size = n;
        }
        return std::string(buffer.begin(), buffer.end());
    }

    ScratchDir dir_;
    std::string path_;
};

TEST_F(Lookup, NamesMatchWithoutCaseForAsciiOnlyAndTheFirstMatchWins) {
    const struct {
        const char* query;
        const char* expected;
    } kCases[] = {
        {"Light.Bmp", "first light"},
        {"light.bmp", "first light"},
        {"LIGHT.BMP", "first light"},
        {"\xC4pfel", "upper umlaut"},
        {"\xE4PFEL", "lower umlaut"}, // 0xE4 is not folded onto 0xC4
        {"abcdefghijklmno", "fifteen characters"},
    };
    ScopedTraceCapture capture;
    for (const auto& c : kCases) {
        EXPECT_EQ(Load(c.query), c.expected) << c.query;
    }
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(Lookup, NamesThatMatchNoEntryGiveNothingAndAreReported) {
    // Near misses: a name one character short, one with a character added, and a 16-character name
    // whose first 15 match an entry. A comparison that stopped at the shorter name or at 15
    // characters would accept them.
    const char* kMisses[] = {"Missing.bmp",      "Light.Bm", "Light.Bmp2",
                             "ABCDEFGHIJKLMNOP", "",         "\xE4PFEL\xE4"};
    for (const char* name : kMisses) {
        ScopedTraceCapture capture;
        // Starts at -1 so that the zero expected below must come from the load.
        std::int32_t size = -1;
        EXPECT_EQ(Load(name, &size), "") << name;
        EXPECT_EQ(size, 0) << name;
        ASSERT_EQ(capture.records().size(), 1u) << name;
        const std::string& message = capture.records()[0].message;
        EXPECT_NE(message.find(path_), std::string::npos) << message;
        EXPECT_NE(message.find(std::string("\"") + name + "\""), std::string::npos) << message;
        // After a miss the current entry has an empty name, so a later read cannot pick up the
        // entry the search compared last.
        EXPECT_EQ(CurrentArchiveEntry().name[0], 0) << "the last entry stays current";
    }
}

TEST_F(Lookup, MissingArchiveGivesAnEmptyBufferAndIsReported) {
    ScopedTraceCapture capture;
    ArchiveBuffer buffer = ToBytes("left over");
    std::string missing = dir_.file("Scene.dat");
    EXPECT_EQ(LoadArchiveEntry(missing.c_str(), "TEST2.BSP", buffer), 0);
    EXPECT_TRUE(buffer.empty());
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_NE(capture.records()[0].message.find(missing), std::string::npos);
    EXPECT_NE(capture.records()[0].message.find("TEST2.BSP"), std::string::npos);
}

TEST_F(Lookup, EmptyEntryAndReloadingIntoAHeldBuffer) {
    ScopedTraceCapture capture;
    ArchiveBuffer buffer = ToBytes("an earlier buffer");
    // An empty entry returns 0 just as a miss does; only the absence of a report tells them apart.
    EXPECT_EQ(LoadArchiveEntry(path_.c_str(), "empty", buffer), 0);
    EXPECT_TRUE(buffer.empty());

    EXPECT_EQ(LoadArchiveEntry(path_.c_str(), "last", buffer), 14);
    ArchiveBuffer first = buffer;
    // A second load into the same buffer replaces its 14 bytes instead of appending to them.
    EXPECT_EQ(LoadArchiveEntry(path_.c_str(), "last", buffer), 14);
    EXPECT_EQ(buffer, first);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "the last entry");
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(Lookup, TheTwoStepsLinkThroughTheCurrentEntry) {
    ArchiveBuffer ignored;
    LoadArchiveEntry(path_.c_str(), "Last", ignored); // sets the current archive path
    // The find step returns the unpacked size, 12 for "lower umlaut", and makes the entry current
    // for the read below.
    EXPECT_EQ(FindArchiveEntry("\xE4pfel"), 12u);
    EXPECT_EQ(CurrentArchiveEntry().method, kMethodLzari);
    // One byte more than the span handed over, as a guard against writing past the destination.
    Bytes small(5, 0xEE);
    ScopedTraceCapture capture;
    ReadArchiveEntry(std::span(small).first(4)); // a destination shorter than the entry
    EXPECT_EQ(std::string(small.begin(), small.begin() + 4), "lowe");
    EXPECT_EQ(small[4], 0xEE);
}

// The look-up a tool makes before a load: the directory's size for the entry, in the archive
// named, which then stays the current one.
TEST_F(Lookup, FindingInANamedArchiveMakesItTheCurrentOne) {
    ScopedTraceCapture capture;
    EXPECT_EQ(FindArchiveEntry(path_.c_str(), "abcdefghijklmno"), 18u);
    EXPECT_EQ(CurrentArchiveEntry().method, kMethodLzari);
    EXPECT_EQ(FindArchiveEntry("last"), 14u);
    EXPECT_TRUE(capture.records().empty());
    EXPECT_EQ(FindArchiveEntry(path_.c_str(), "Missing"), 0u);
    EXPECT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(FindArchiveEntry((path_ + ".gone").c_str(), "Last"), 0u);
    EXPECT_EQ(capture.records().size(), 2u);
}

} // namespace
} // namespace kelvarn::archive::test
