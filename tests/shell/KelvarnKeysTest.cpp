// The demo as a user meets it: the window it opens, and the keys and the close request that end
// it at once.
#include "DemoProcess.h"

#include <X11/extensions/Xfixes.h>

namespace {

using namespace std::chrono_literals;

// The splash wait before the main loop: keys sent later than this reach a running loop.
constexpr auto kPastSplash = 3s;
// "At once": well inside a second on any machine; far from the timeline's 112.5 s.
constexpr double kPromptSeconds = 10.0;

std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

class KelvarnKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!demo.hasDisplay()) {
            GTEST_SKIP() << "no X display";
        }
        demo.start();
        ASSERT_NE(demo.waitForWindow(), 0u) << "the demo opened no window";
    }
    DemoProcess demo;
};

TEST_F(KelvarnKeys, TheWindowIsABorderlessPopupOfTheChosenModeAtTheOriginAndRunsBesideItsData) {
    Display* d = demo.display();
    // The launcher's default on the test server is its one mode, the screen's own size.
    const Screen* screen = DefaultScreenOfDisplay(d);
    Window root, child;
    int x, y;
    unsigned width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(d, demo.window(), &root, &x, &y, &width, &height, &border, &depth));
    ASSERT_TRUE(XTranslateCoordinates(d, demo.window(), root, 0, 0, &x, &y, &child));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, (unsigned)WidthOfScreen(screen));
    EXPECT_EQ(height, (unsigned)HeightOfScreen(screen));

    // Motif hints: flags bit 1 says the decorations field counts, and it asks for none.
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    Atom hints = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    ASSERT_EQ(XGetWindowProperty(d, demo.window(), hints, 0, 5, False, AnyPropertyType, &type,
                                 &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr) << "no decoration hint on the window";
    ASSERT_GE(count, 3u);
    const long* values = reinterpret_cast<const long*>(data);
    EXPECT_TRUE(values[0] & 2);
    EXPECT_EQ(values[2], 0);
    XFree(data);

    // No mouse cursor over the window: the pointer there shows a wholly transparent image.
    std::this_thread::sleep_for(kPastSplash); // the main loop answers the pointer's moves
    XTestFakeMotionEvent(d, -1, 100, 100, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(200ms);
    XFixesCursorImage* cursor = XFixesGetCursorImage(d);
    ASSERT_NE(cursor, nullptr);
    unsigned long opaque = 0;
    for (int i = 0; i < cursor->width * cursor->height; ++i) {
        opaque += (cursor->pixels[i] >> 24) != 0;
    }
    EXPECT_EQ(opaque, 0u) << "a visible cursor over the window";
    XFree(cursor);

    // Started from "/", it works in the folder that holds it.
    EXPECT_EQ(demo.workingDirectory(), folderOf(KELVARN_EXE));

    demo.press(XK_Escape);
    EXPECT_EQ(demo.waitForExit(30s), 0);
}

struct Ending {
    const char* name;
    KeySym key; // NoSymbol: the window system's close request
};

class KelvarnEnds : public KelvarnKeys, public ::testing::WithParamInterface<Ending> {};

TEST_P(KelvarnEnds, AtOnceWithExitCodeZero) {
    std::this_thread::sleep_for(kPastSplash);
    if (GetParam().key == NoSymbol) {
        demo.requestClose();
    } else {
        demo.press(GetParam().key);
    }
    std::optional<int> code = demo.waitForExit(60s);
    ASSERT_TRUE(code.has_value()) << "the demo did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_LT(demo.secondsSinceSent(), kPromptSeconds);
    EXPECT_LT(demo.secondsSinceShown(), 112.5); // long before the timeline's end
}

INSTANTIATE_TEST_SUITE_P(Demo, KelvarnEnds,
                         ::testing::Values(Ending{"Esc", XK_Escape}, Ending{"F12", XK_F12},
                                           Ending{"q", XK_q}, Ending{"CloseRequest", NoSymbol}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
