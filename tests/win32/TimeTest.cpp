#include "platform/win32/kelvarn_win32.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

struct FakeTime {
    LONGLONG counter = 0;
    DWORD ms = 0;
    DWORD slept = 0;
};

// The lambdas capture nothing and reach the FakeTime through `user`, so `t` must outlive the
// source built from it.
kelvarn::TimeSource sourceOf(FakeTime& t, bool counterAvailable, LONGLONG frequency) {
    kelvarn::TimeSource s;
    s.counterAvailable = counterAvailable;
    s.frequency = frequency;
    s.counter = [](void* u) { return static_cast<FakeTime*>(u)->counter; };
    s.milliseconds = [](void* u) { return static_cast<FakeTime*>(u)->ms; };
    s.sleep = [](DWORD ms, void* u) { static_cast<FakeTime*>(u)->slept += ms; };
    s.user = &t;
    return s;
}

TEST(Time, ReplacedSourceDrivesEveryTimerAndSleep) {
    // 4000000000 is above 2147483647, so a milliseconds value passed through a signed 32-bit
    // integer would not compare equal.
    FakeTime t{123456789, 4000000000u, 0};
    kelvarn::ScopedTimeSource scope(sourceOf(t, true, 3579545));
    LARGE_INTEGER f, c;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 3579545);
    ASSERT_TRUE(QueryPerformanceCounter(&c));
    EXPECT_EQ(c.QuadPart, 123456789);
    EXPECT_EQ(timeGetTime(), 4000000000u);
    Sleep(2000);
    EXPECT_EQ(t.slept, 2000u);
}

TEST(Time, AnUnavailableCounterReportsFalse) {
    FakeTime t;
    for (auto [available, frequency] : {std::pair{false, 1000000LL}, std::pair{true, 0LL}}) {
        kelvarn::ScopedTimeSource scope(sourceOf(t, available, frequency));
        LARGE_INTEGER f;
        // A nonzero start value proves that the failing call itself writes the 0.
        f.QuadPart = 5;
        EXPECT_FALSE(QueryPerformanceFrequency(&f));
        EXPECT_EQ(f.QuadPart, 0);
    }
}

TEST(Time, TheSystemClockIsMonotonicAndSleepWaits) {
    LARGE_INTEGER f, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    DWORD before = timeGetTime();
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GE((double)(b.QuadPart - a.QuadPart) / (double)f.QuadPart, 0.019);
    // DWORD subtraction wraps, so the difference stays right even if the millisecond count passes
    // zero during the sleep.
    EXPECT_GE(timeGetTime() - before, 19u);
}

TEST(Module, FileNameIsTheRunningExecutableAndIsCutToASmallBuffer) {
    char exe[PATH_MAX];
    DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), exe, sizeof exe);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, sizeof exe);
    char real[PATH_MAX];
    ssize_t len = readlink("/proc/self/exe", real, sizeof real);
    ASSERT_GT(len, 0);
    EXPECT_EQ(std::string(exe, n), std::string(real, (size_t)len));

    // Windows' contract: as much as fits, terminated, and nSize as the result.
    char small[5];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(std::string(small), std::string(exe, 4));
}

TEST(Module, FileAttributesAndTheWorkingDirectory) {
    char folder[] = "/tmp/kelvarn-module-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string file = std::string(folder) + "/data.bin";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    EXPECT_EQ(GetFileAttributesA(folder), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(GetFileAttributesA((file + "x").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);

    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    EXPECT_FALSE(SetCurrentDirectoryA(file.c_str()));
    ASSERT_TRUE(SetCurrentDirectoryA(folder));
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(cwd, folder);
    // A relative name is now taken from the folder.
    EXPECT_NE(GetFileAttributesA("data.bin"), INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(SetCurrentDirectoryA(before));
    std::remove(file.c_str());
    rmdir(folder);
}

} // namespace
