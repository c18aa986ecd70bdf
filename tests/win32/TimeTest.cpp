/*
 * Checks the timer calls, Sleep and the executable folder functions of the win32 layer. The first
 * two tests install a TimeSource backed by a FakeTime through ScopedTimeSource, so their results
 * are exact and no real waiting takes place. The third measures the clock with no replacement
 * installed, and the last changes the working directory of the whole process.
 */
#include "platform/win32/kelvarn_win32.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <climits>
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

TEST(Module, EnterExecutableFolderMakesItTheWorkingDirectory) {
    char exe[PATH_MAX];
    DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), exe, sizeof exe);
    ASSERT_GT(n, 0u);
    std::string folder(exe, n);
    folder.resize(folder.rfind('/'));
    EXPECT_EQ(folder, kelvarn::ExecutableFolder());
    // Start from a different folder, so that a call that did nothing would leave "/" as the
    // working directory.
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_TRUE(kelvarn::EnterExecutableFolder());
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(folder, cwd);
}

} // namespace
