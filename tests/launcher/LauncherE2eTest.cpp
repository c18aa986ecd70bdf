// The launcher of the real program on the test X server: where it appears, what Enter and a click
// on Cancel lead to, and the program without any display.
#include "LauncherProcess.h"

#include "platform/d3d8/kelvarn_d3d8.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The launcher's client area: 335 x 180 dialog units of the 8-point font.
constexpr int kLauncherWidth = 503;
constexpr int kLauncherHeight = 293;
// The Cancel button, (278, 24) units, 50 x 14: its middle in pixels of the client area.
constexpr int kCancelX = 417 + 75 / 2;
constexpr int kCancelY = 39 + 23 / 2;
// Launch, (278, 7) units, 50 x 14; the adapter list, (62, 0) units on the display page at
// (20, 76) pixels, 194 units wide and 12 high when closed.
constexpr int kLaunchX = 417 + 75 / 2;
constexpr int kLaunchY = 11 + 23 / 2;
constexpr int kAdapterListX = 20 + 93 + 291 / 2;
constexpr int kAdapterListY = 76 + 20 / 2;
// The "Fullscreen Mode" check box, (62, 28) units on the display page, its box at the left.
constexpr int kFullscreenBoxX = 20 + 93 + 8;
constexpr int kFullscreenBoxY = 76 + 46 + 8;

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool lit(int x, int y) const {
        const unsigned char* p = &rgb[3 * ((size_t)y * width + x)];
        return p[0] || p[1] || p[2];
    }
};

// The whole screen through ImageMagick's import, read back as a binary PPM.
bool TakeScreenshot(const std::string& path, Screenshot& shot) {
    std::string command = "import -window root -depth 8 ppm:" + path;
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> shot.width >> shot.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || shot.width <= 0 || shot.height <= 0) {
        return false;
    }
    shot.rgb.resize((size_t)shot.width * shot.height * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()), (std::streamsize)shot.rgb.size());
    return (bool)in;
}

class LauncherE2e : public ::testing::Test {
protected:
    void SetUp() override {
        if (!demo.display()) {
            GTEST_SKIP() << "no X display";
        }
        demo.start();
        launcher = demo.waitForWindow(LauncherProcess::kLauncherTitlePrefix);
        ASSERT_TRUE(launcher) << "no launcher appeared";
        std::this_thread::sleep_for(300ms); // let it draw
    }

    LauncherProcess demo;
    std::optional<XWindowBox> launcher;
};

TEST_F(LauncherE2e, AppearsCentredAndEnterOpensTheDemoAtTheChosenModesSize) {
    const Screen* screen = DefaultScreenOfDisplay(demo.display());
    const int expectedX = (WidthOfScreen(screen) - kLauncherWidth) / 2;
    const int expectedY = (HeightOfScreen(screen) - kLauncherHeight) / 2;
    EXPECT_EQ(launcher->x, expectedX);
    EXPECT_EQ(launcher->y, expectedY);
    EXPECT_EQ(launcher->width, (unsigned)kLauncherWidth);
    EXPECT_EQ(launcher->height, (unsigned)kLauncherHeight);

    // On the black root, the lit pixels are the launcher's, and they fill exactly its rectangle.
    Screenshot shot;
    ASSERT_TRUE(TakeScreenshot("launcher-screenshot.ppm", shot));
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.lit(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_EQ(left, expectedX);
    EXPECT_EQ(top, expectedY);
    EXPECT_EQ(right - left + 1, kLauncherWidth);
    EXPECT_EQ(bottom - top + 1, kLauncherHeight);

    // Enter clicks Launch: the launcher goes and the demo opens in the default mode, on this
    // server its one mode, the screen's size.
    std::string enter =
        "xdotool windowfocus --sync " + std::to_string(launcher->id) + " key Return";
    ASSERT_EQ(std::system(enter.c_str()), 0);
    auto main = demo.waitForWindow(LauncherProcess::kMainTitle);
    ASSERT_TRUE(main) << "the demo opened no window";
    EXPECT_EQ(main->x, 0);
    EXPECT_EQ(main->y, 0);
    EXPECT_EQ(main->width, (unsigned)WidthOfScreen(screen));
    EXPECT_EQ(main->height, (unsigned)HeightOfScreen(screen));
    EXPECT_FALSE(demo.findWindow(LauncherProcess::kLauncherTitlePrefix));
}

// The names of the program's threads.
std::vector<std::string> ThreadNames(pid_t pid) {
    std::vector<std::string> names;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// The OpenGL adapter, chosen in the launcher, runs the demo in an OpenGL window, full screen
// (the launcher's default) and in a window, and 'q' ends it with exit code 0. On llvmpipe the
// driver's render threads show that it draws (the software device's workers carry the
// program's name).
class LauncherOpenGl : public LauncherE2e, public ::testing::WithParamInterface<bool> {};

TEST_P(LauncherOpenGl, TheOpenGlAdapterRunsTheDemoAndQEndsItWithExitCodeZero) {
    const bool windowed = GetParam();
    std::string reason;
    if (!kelvarn::OpenGlAvailable(&reason)) {
        GTEST_SKIP() << "no usable OpenGL driver: " << reason;
    }
    // The list as the program shows it, on the same display and driver.
    int openGl = -1;
    std::string description;
    if (IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION)) {
        for (UINT i = 0; i < d3d->GetAdapterCount() && openGl < 0; ++i) {
            D3DADAPTER_IDENTIFIER8 id{};
            d3d->GetAdapterIdentifier(i, 0, &id);
            if (std::string(id.Driver).rfind("OpenGL", 0) == 0) {
                openGl = (int)i;
                description = id.Description;
            }
        }
        d3d->Release();
    }
    ASSERT_GE(openGl, 0) << "no OpenGL adapter in the list";
    // The adapter list, (62, 0) units in the display page at (20, 76), 194 units wide: a click
    // opens it, arrows move to the entry, Return takes it; then a click on Launch.
    std::ostringstream choose;
    choose << "xdotool mousemove --sync " << launcher->x + kAdapterListX << " "
           << launcher->y + kAdapterListY << " click 1 sleep 0.5";
    for (int i = 0; i < openGl; ++i) {
        choose << " key Down";
    }
    choose << " key Return sleep 0.3";
    if (windowed) {
        choose << " mousemove --sync " << launcher->x + kFullscreenBoxX << " "
               << launcher->y + kFullscreenBoxY << " click 1 sleep 0.3";
    }
    choose << " mousemove --sync " << launcher->x + kLaunchX << " " << launcher->y + kLaunchY
           << " click 1";
    ASSERT_EQ(std::system(choose.str().c_str()), 0);
    auto main = demo.waitForWindow(LauncherProcess::kMainTitle);
    ASSERT_TRUE(main) << "the demo opened no window";
    std::this_thread::sleep_for(3s); // the splash, then frames
    const std::vector<std::string> threads = ThreadNames(demo.pid());
    if (description.rfind("llvmpipe", 0) == 0) {
        EXPECT_TRUE(std::any_of(threads.begin(), threads.end(), [](const std::string& name) {
            return name.rfind("llvmpipe", 0) == 0;
        })) << "llvmpipe is not drawing";
    }
    main = demo.findWindow(LauncherProcess::kMainTitle); // the window made for OpenGL
    ASSERT_TRUE(main);
    std::string quit = "xdotool windowfocus --sync " + std::to_string(main->id) + " key q";
    ASSERT_EQ(std::system(quit.c_str()), 0);
    EXPECT_EQ(demo.waitForExit(30s), 0);
}

INSTANTIATE_TEST_SUITE_P(FullScreenAndWindow, LauncherOpenGl, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Windowed" : "FullScreen";
                         });

TEST_F(LauncherE2e, ACancelClickEndsTheProgramWithExitCodeZeroAndNoMainWindow) {
    std::ostringstream click;
    click << "xdotool mousemove --sync " << launcher->x + kCancelX << " " << launcher->y + kCancelY
          << " click 1";
    ASSERT_EQ(std::system(click.str().c_str()), 0);
    EXPECT_EQ(demo.waitForExit(30s, true), 0);
    EXPECT_FALSE(demo.sawMainWindow());
}

TEST_F(LauncherE2e, TheCloseRequestEndsTheProgramLikeCancel) {
    SendCloseRequest(demo.display(), launcher->id);
    EXPECT_EQ(demo.waitForExit(30s, true), 0);
    EXPECT_FALSE(demo.sawMainWindow());
}

TEST_F(LauncherE2e, ATerminateSignalEndsTheLauncherLikeCancel) {
    demo.terminate();
    EXPECT_EQ(demo.waitForExit(30s, true), 0);
    EXPECT_FALSE(demo.sawMainWindow());
}

TEST(LauncherWithoutDisplay, SaysSoOnOneLineAndExitsWithOne) {
    std::string err = "kelvarn-no-display.err";
    std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy ") +
                          KELVARN_EXE + " 2>" + err;
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot show the launcher"), std::string::npos) << lines[0];
}

} // namespace
