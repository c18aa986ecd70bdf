// Truncated and hostile archives: each loads without reading out of bounds, gives the documented
// fallback and is reported once. Run under the sanitizer build too.
#include "archive/ArchiveEncode.h"
#include "archive/ArchiveStream.h"
#include "archive/DataArchive.h"
#include "platform/d3dx/dxtrace.h"
#include "tests/archive/ArchiveFixture.h"

#include <gtest/gtest.h>

namespace kelvarn::archive::test {
namespace {

// Loads one entry from each of a table of damaged or contradictory archives and checks the size,
// the bytes and the report. Cases builds the archives in memory; the test writes them one after
// another to the same scratch file and loads through LoadArchiveEntry into a buffer that already
// holds other bytes. An entry that is found and within the size limit keeps its unpacked size,
// with zeros for the bytes its data cannot supply. A missing entry, an unreadable header or an
// oversized entry gives size 0. Trace capture starts afresh for each case, so reports do not carry
// over.
struct HostileCase {
    std::string label;
    Bytes archive;
    std::string query;
    std::int32_t size;        // what LoadArchiveEntry returns
    Bytes content;            // the buffer's first bytes; the rest must be zero
    std::string reported;     // part of the one report expected, empty for none
    bool contentKnown = true; // false for garbage streams: only the bounds are checked
};

// Works on its own copy, so the same source bytes can serve several cases.
Bytes Cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

std::vector<HostileCase> Cases() {
    const Bytes hello = ToBytes("hello");
    const Bytes lzss = EncodeLzss(ToBytes("a short text, a short text, a short text"));
    const Bytes lzari = EncodeLzari(ToBytes("a short text, a short text, a short text"));
    const std::uint32_t d1 = DataStart(1);
    const std::uint32_t kHuge = 0xFFFFFFFFu;
    return {
        {"empty file", {}, "A", 0, {}, "header cut short"},
        {"header cut short", Bytes(10, 0), "A", 0, {}, "header cut short"},
        {"no entries", RawArchive(0, {}, {}), "A", 0, {}, "no entry \"A\""},
        {"negative entry count",
         RawArchive(-5, {{"A", d1, 5, 5, 0}}, hello),
         "A",
         0,
         {},
         "no entry"},
        {"huge entry count, entry found", RawArchive(0x7FFFFFFF, {{"A", d1, 5, 5, 0}}, hello), "a",
         5, hello, ""},
        {"huge entry count, name missing",
         RawArchive(0x7FFFFFFF, {{"A", d1, 5, 5, 0}}, hello),
         "B",
         0,
         {},
         "directory ends after 1 of 2147483647"},
        {"directory cut inside an entry",
         Cut(RawArchive(1, {{"A", d1, 5, 5, 0}}, hello), 30),
         "A",
         0,
         {},
         "no entry"},
        {"name field without terminator", RawArchive(1, {{"ABCDEFGHIJKLMNOP", d1, 5, 5, 0}}, hello),
         "ABCDEFGHIJKLMNOP", 5, hello, ""},
        {"stored entry past the end",
         RawArchive(1, {{"A", 1000, 5, 5, 0}}, hello),
         "A",
         5,
         {},
         "holds only 0 of its 5"},
        {"stored entry at offset 4 GiB - 1",
         RawArchive(1, {{"A", kHuge, 5, 5, 0}}, hello),
         "A",
         5,
         {},
         "holds only 0"},
        {"stored entry cut short", RawArchive(1, {{"A", d1, 5, 5, 0}}, Cut(hello, 3)), "A", 5,
         Cut(hello, 3), "holds only 3 of its 5"},
        {"stored size larger than unpacked size", RawArchive(1, {{"A", d1, kHuge, 3, 0}}, hello),
         "A", 3, Cut(hello, 3), "bytes more than its 3"},
        {"stored size smaller than unpacked size", RawArchive(1, {{"A", d1, 2, 5, 0}}, hello), "A",
         5, Cut(hello, 2), "holds only 2 of its 5"},
        {"unpacked size 4 GiB - 1",
         RawArchive(1, {{"A", d1, 5, kHuge, 1}}, hello),
         "A",
         0,
         {},
         "more than the 268435456"},
        {"unpacked size just over 256 MiB",
         RawArchive(1, {{"A", d1, 5, kMaxArchiveEntrySize + 1, 0}}, hello),
         "A",
         0,
         {},
         "not loaded"},
        {"unknown method 7",
         RawArchive(1, {{"A", d1, 5, 40, 7}}, hello),
         "A",
         40,
         {},
         "unknown method 7"},
        {"unknown method -1",
         RawArchive(1, {{"A", d1, 5, 4, -1}}, hello),
         "A",
         4,
         {},
         "unknown method -1"},
        {"LZSS entry past the end",
         RawArchive(1, {{"A", 5000, 40, 40, 1}}, lzss),
         "A",
         40,
         {},
         "holds only 0 of its 40"},
        {"LZSS stored size beyond the file", RawArchive(1, {{"A", d1, kHuge, 40, 1}}, lzss), "A",
         40, ToBytes("a short text, a short text, a short text"), ""},
        {"LZSS stream cut short", RawArchive(1, {{"A", d1, 10, 40, 1}}, lzss), "A", 40,
         ToBytes("a short "), "holds only 8 of its 40"}, // a flag, 8 literals, a flag
        {"LZSS stream longer than the entry",
         RawArchive(1, {{"A", d1, 9, 4, 1}}, {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}), "A",
         4, ToBytes("ABCD"), "decodes to 4 bytes more than its 4"},
        {"LZSS garbage",
         RawArchive(1, {{"A", d1, 4000, 100, 1}}, RandomBytes(4000, 5)),
         "A",
         100,
         {},
         "bytes more than its 100",
         false},
        {"LZARI stream cut inside the length",
         RawArchive(1, {{"A", d1, 2, 40, 2}}, lzari),
         "A",
         40,
         {},
         "holds only 0 of its 40"},
        {"LZARI length 4 GiB - 1",
         RawArchive(1, {{"A", d1, 6, 1000, 2}}, {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34}),
         "A",
         1000,
         {},
         "its stream is cut short",
         false},
        {"LZARI stream cut short by the end of the file",
         RawArchive(1, {{"A", d1, std::uint32_t(lzari.size()), 40, 2}},
                    Cut(lzari, lzari.size() - 1)),
         "A",
         40,
         {},
         "its stream is cut short",
         false},
        {"LZARI stored size below the stream's",
         RawArchive(1, {{"A", d1, std::uint32_t(lzari.size() - 3), 40, 2}}, lzari),
         "A",
         40,
         {},
         "its stream is cut short",
         false},
        {"LZARI stored size beyond the file", RawArchive(1, {{"A", d1, kHuge, 40, 2}}, lzari), "A",
         40, ToBytes("a short text, a short text, a short text"), ""},
        {"LZARI length below the entry size",
         RawArchive(1, {{"A", d1, 4, 8, 2}}, {0, 0, 0, 0}),
         "A",
         8,
         {},
         "holds only 0 of its 8"},
        {"LZARI garbage",
         RawArchive(1, {{"A", d1, 4000, 3000, 2}}, RandomBytes(4000, 6)),
         "A",
         3000,
         {},
         "bytes more than its 3000",
         false},
    };
}

TEST(HostileArchive, LoadsInBoundsWithTheFallbackAndOneReport) {
    ScratchDir dir;
    const std::string path = dir.file("Hostile.dat");
    for (const HostileCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        // Replaces the previous case's archive, and the stream is closed before the call returns,
        // so the load sees the complete file.
        WriteFile(path, c.archive);
        ScopedTraceCapture capture;
        // These 17 bytes are more than the 5-byte entries need and fewer than the 40-byte ones, so
        // the load has to both shrink and grow a used buffer. Stale text left behind would fail
        // the zero check below.
        ArchiveBuffer buffer = ToBytes("an earlier buffer");
        std::int32_t size = LoadArchiveEntry(path.c_str(), c.query.c_str(), buffer);
        EXPECT_EQ(size, c.size);
        // Fatal, unlike the check before it, because the iterator arithmetic below relies on this
        // size. A failure here also ends the remaining cases.
        ASSERT_EQ(buffer.size(), std::size_t(size));
        if (c.contentKnown) {
            // std::equal takes no end for the buffer, so expected content longer than the buffer
            // would be compared past its end.
            ASSERT_LE(c.content.size(), buffer.size());
            EXPECT_TRUE(std::equal(c.content.begin(), c.content.end(), buffer.begin()));
            // The tail must be zero, so data that ran short cannot pass for a complete entry.
            EXPECT_TRUE(std::all_of(buffer.begin() + std::ptrdiff_t(c.content.size()), buffer.end(),
                                    [](std::uint8_t b) { return b == 0; }));
        }
        if (c.reported.empty()) {
            // The message after << is evaluated only when the check fails, so records()[0] is not
            // touched while the list is empty.
            EXPECT_TRUE(capture.records().empty())
                << "unexpected: " << capture.records()[0].message;
        } else {
            // Exactly one record: a second report for the same fault fails the case just as
            // silence does.
            ASSERT_EQ(capture.records().size(), 1u);
            EXPECT_NE(capture.records()[0].message.find(c.reported), std::string::npos)
                << capture.records()[0].message;
        }
    }
}

// A load taken from a prefetch, and a stream followed as it is decoded, give what the reader
// gives: the size, the bytes (for the streams that never read the window before writing it) and
// the report. A stream of a few hundred kilobytes is handed over in many steps.
TEST(HostileArchive, APrefetchOrAStreamLoadsWhatTheReaderLoads) {
    ScratchDir dir;
    const std::string path = dir.file("Hostile.dat");
    std::vector<HostileCase> cases = Cases();
    const Bytes big = TextBytes(300000, 4);
    const Bytes stored = EncodeLzari(big);
    cases.push_back(
        {"a long entry",
         RawArchive(1, {{"A", DataStart(1), std::uint32_t(stored.size()), 300000, 2}}, stored), "A",
         300000, big, ""});
    // Loaded while a stream decodes, as the scene's textures are while the scene is read.
    const std::string other = dir.file("Other.dat");
    const Bytes word = ToBytes("other");
    WriteFile(other, RawArchive(1, {{"B", DataStart(1), 5, 5, 0}}, word));
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(path, c.archive);
        std::vector<std::string> reports[3];
        ArchiveBuffer loaded[3];
        std::int32_t sizes[3] = {};
        for (int way = 0; way < 3; ++way) {
            ScopedTraceCapture capture;
            if (way == 2) {
                ArchiveStream stream(path.c_str(), c.query.c_str(), true);
                sizes[way] = std::int32_t(stream.size());
                ArchiveBuffer meanwhile;
                ASSERT_EQ(LoadArchiveEntry(other.c_str(), "B", meanwhile), 5);
                EXPECT_TRUE(meanwhile == word);
                for (std::size_t n = 0; n <= stream.size(); n += 4099) {
                    ASSERT_GE(stream.waitFor(n), std::min(n, stream.size()));
                }
                loaded[way] = stream.take();
            } else {
                if (way == 1) {
                    PrefetchArchiveEntry(path.c_str(), c.query.c_str());
                }
                sizes[way] = LoadArchiveEntry(path.c_str(), c.query.c_str(), loaded[way]);
            }
            for (const TraceRecord& r : capture.records()) {
                reports[way].push_back(r.message);
            }
        }
        for (int way = 1; way < 3; ++way) {
            SCOPED_TRACE(way == 1 ? "prefetched" : "streamed");
            EXPECT_EQ(sizes[way], sizes[0]);
            EXPECT_EQ(reports[way], reports[0]);
            ASSERT_EQ(loaded[way].size(), loaded[0].size());
            if (c.contentKnown) {
                EXPECT_TRUE(loaded[way] == loaded[0]);
            }
        }
    }
}

} // namespace
} // namespace kelvarn::archive::test
