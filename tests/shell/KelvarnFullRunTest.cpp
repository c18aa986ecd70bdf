// The whole timeline: with no key pressed the demo ends by itself after 112.5 s of application
// time, which starts after the 2 s splash wait.
#include "DemoProcess.h"

namespace {

using namespace std::chrono_literals;

TEST(KelvarnFullRun, EndsByItselfAfterTheTimelineWithExitCodeZero) {
    DemoProcess demo;
    if (!demo.hasDisplay()) {
        GTEST_SKIP() << "no X display";
    }
    demo.start();
    ASSERT_NE(demo.waitForWindow(), 0u) << "the demo opened no window";
    std::optional<int> code = demo.waitForExit(240s);
    ASSERT_TRUE(code.has_value()) << "the demo did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_GE(demo.secondsSinceShown(), 2.0 + 112.5);
    EXPECT_LT(demo.secondsSinceStart(), 2.0 + 112.5 + 60.0); // and not much later
}

} // namespace
