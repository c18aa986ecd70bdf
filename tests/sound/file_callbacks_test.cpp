// The file callbacks the sound library reads the music through.
#include "sound/FileCallbacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Gives each test a newly opened handle at position 0, which the fixture closes.
class FileCallbacksTest : public ::testing::Test {
protected:
    // A file of 100 bytes whose byte i has the value i.
    void SetUp() override {
        // The process number keeps test processes that run side by side in one folder apart.
        path_ = "file-callbacks-" + std::to_string(getpid()) + ".bin";
        FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < kSize; ++i)
            std::fputc(i, f);
        std::fclose(f);
        handle_ = FileOpen(path_.c_str());
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, so the handle may still be null.
        if (handle_)
            FileClose(handle_);
        std::remove(path_.c_str());
    }
    static constexpr int kSize = 100;
    std::string path_;
    void* handle_ = nullptr;
};

// The start is an absolute position set before the move under test; expected is both the new
// position and the value of the byte there.
struct SeekCase {
    const char* name;
    int start;
    int position;
    signed char mode;
    int expected;
};

TEST_F(FileCallbacksTest, SeekModesMoveFromStartCurrentAndEnd) {
    const SeekCase cases[] = {
        {"from the start", 70, 40, SEEK_SET, 40},
        {"ahead of the current", 30, 25, SEEK_CUR, 55},
        {"back from the current", 30, -10, SEEK_CUR, 20},
        {"back from the end", 0, -1, SEEK_END, 99},
        {"to the end", 0, 0, SEEK_END, kSize},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The read at the end of each round moves the position, so every case sets its own start.
        ASSERT_EQ(FileSeek(handle_, c.start, SEEK_SET), 0);
        EXPECT_EQ(FileSeek(handle_, c.position, c.mode), 0);
        EXPECT_EQ(FileTell(handle_), c.expected);
        // The file holds only the values 0 to 99, so 0xEE cannot be mistaken for a byte read from
        // it.
        unsigned char byte = 0xEE;
        const int got = FileRead(&byte, 1, handle_);
        if (c.expected < kSize) {
            EXPECT_EQ(got, 1);
            EXPECT_EQ(byte, c.expected);
        } else {
            EXPECT_EQ(got, 0);
        }
    }
}

TEST_F(FileCallbacksTest, SeekBeforeTheStartFailsAndKeepsThePosition) {
    ASSERT_EQ(FileSeek(handle_, 12, SEEK_SET), 0);
    EXPECT_NE(FileSeek(handle_, -1, SEEK_SET), 0);
    // One byte too far: 12 - 13 = -1.
    EXPECT_NE(FileSeek(handle_, -13, SEEK_CUR), 0);
    EXPECT_EQ(FileTell(handle_), 12);
}

TEST_F(FileCallbacksTest, ReadsAreShortAtTheEnd) {
    ASSERT_EQ(FileSeek(handle_, 90, SEEK_SET), 0);
    unsigned char buffer[32] = {};
    // From position 90 only 10 of the 100 bytes are left for a request of 32.
    EXPECT_EQ(FileRead(buffer, sizeof buffer, handle_), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(buffer[i], 90 + i);
    EXPECT_EQ(FileRead(buffer, sizeof buffer, handle_), 0);
    EXPECT_EQ(FileTell(handle_), kSize);
}

TEST_F(FileCallbacksTest, ReadsOfNothingOrLessReadNothing) {
    unsigned char buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(FileRead(buffer, 0, handle_), 0);
    // The count is signed; a negative one turned into an unsigned size would ask for a huge read.
    EXPECT_EQ(FileRead(buffer, -1, handle_), 0);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(FileTell(handle_), 0);
}

TEST(FileCallbacks, ANameThatCannotBeOpenedGivesNoHandle) {
    // The folder is missing too, so the opening fails whatever files lie beside the test.
    EXPECT_EQ(FileOpen("no-such-folder/no-such-track.mp3"), nullptr);
    EXPECT_EQ(FileOpen(""), nullptr);
}

} // namespace
