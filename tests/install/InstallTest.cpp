// `cmake --install` of the finished build under a temporary prefix: the files a Linux desktop and
// man look for, and the installed programs, started from "/", on the installed data.
#include "tests/support/RunProgram.h"

#include "tests/shell/DemoProcess.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kAppId = "org.example.kelvarn";
// The icon theme's fixed sizes that desktops show applications at.
const std::set<int> kIconSizes = {16, 22, 24, 32, 48, 64, 128, 256, 512};

std::string ReadFile(const fs::path& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// A PNG's width and height from its header; 0 x 0 for anything else.
std::pair<int, int> PngSize(const fs::path& file) {
    std::string h = ReadFile(file);
    if (h.size() < 24 || h.compare(0, 4, "\x89PNG") != 0) {
        return {0, 0};
    }
    auto be = [&](size_t at) {
        int v = 0;
        for (size_t i = at; i < at + 4; ++i) {
            v = (v << 8) | static_cast<unsigned char>(h[i]);
        }
        return v;
    };
    return {be(16), be(20)};
}

// The value of `key=` in a desktop entry, or empty.
std::string DesktopValue(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char base[] = "/tmp/kelvarn-install-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        root_ = base;
        prefix_ = root_ / "prefix";
        ProgramRun install =
            RunProgram({KV_CMAKE, "--install", KV_BUILD_DIR, "--prefix", prefix_.string()});
        installed_ = install.code == 0;
        log_ = install.out + install.err;
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    void SetUp() override { ASSERT_TRUE(installed_) << "cmake --install failed:\n" << log_; }

    static fs::path root_, prefix_;
    static bool installed_;
    static std::string log_;
};
fs::path Installed::root_, Installed::prefix_;
bool Installed::installed_ = false;
std::string Installed::log_;

TEST_F(Installed, EveryFileStandsWhereTheSystemLooksForIt) {
    const char* files[] = {
        "share/kelvarn/Scene.dat",
        "share/kelvarn/Textures.dat",
        "share/kelvarn/Text1.txt",
        "share/kelvarn/track1.mp3",
        "share/man/man1/kelvarn.1.gz",
        "share/man/man1/kelvarn-pack.1.gz",
        "share/man/man1/kelvarn-scene.1.gz",
        "share/man/man1/kelvarn-render.1.gz",
        "share/applications/org.example.kelvarn.desktop",
        "share/metainfo/org.example.kelvarn.metainfo.xml",
        "share/doc/kelvarn/copyright",
        "share/doc/kelvarn/changelog.gz",
    };
    for (const char* file : files) {
        EXPECT_TRUE(fs::is_regular_file(prefix_ / file)) << file << " is not installed";
    }
    // The data is the build's, byte for byte.
    for (const char* name : {"Scene.dat", "Textures.dat", "Text1.txt", "track1.mp3"}) {
        EXPECT_TRUE(ReadFile(prefix_ / "share/kelvarn" / name) ==
                    ReadFile(fs::path(KV_BIN_DIR) / name))
            << name << " differs from the build's";
    }

    // bin/ holds the four programs and none of the build's own helpers.
    std::set<std::string> programs;
    for (const fs::directory_entry& e : fs::directory_iterator(prefix_ / "bin")) {
        programs.insert(e.path().filename());
        EXPECT_EQ(access(e.path().c_str(), X_OK), 0) << e.path() << " is not executable";
    }
    EXPECT_EQ(programs, (std::set<std::string>{"kelvarn", "kelvarn-pack", "kelvarn-render",
                                               "kelvarn-scene"}));

    // Each size folder of the icon theme holds the icon at that size.
    std::set<int> sizes;
    for (const fs::directory_entry& e : fs::directory_iterator(prefix_ / "share/icons/hicolor")) {
        int size = std::stoi(e.path().filename());
        sizes.insert(size);
        EXPECT_EQ(e.path().filename(), std::to_string(size) + "x" + std::to_string(size));
        EXPECT_EQ(PngSize(e.path() / "apps" / (std::string(kAppId) + ".png")),
                  std::make_pair(size, size))
            << e.path();
    }
    EXPECT_EQ(sizes, kIconSizes);
}

TEST_F(Installed, TheDesktopEntryAndTheMetadataNameWhatIsInstalled) {
    std::string entry =
        ReadFile(prefix_ / "share/applications" / (std::string(kAppId) + ".desktop"));
    std::string exec = DesktopValue(entry, "Exec");
    EXPECT_EQ(exec, "kelvarn");
    EXPECT_TRUE(fs::exists(prefix_ / "bin" / exec.substr(0, exec.find(' '))));
    EXPECT_EQ(DesktopValue(entry, "Icon"), kAppId);
    EXPECT_EQ(DesktopValue(entry, "Terminal"), "false");

    std::string metainfo =
        ReadFile(prefix_ / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml"));
    EXPECT_NE(metainfo.find("<id>" + std::string(kAppId) + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + std::string(kAppId) +
                            ".desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(metainfo.find("<release version=\"" KV_VERSION "\" date=\"20"), std::string::npos)
        << "no release entry for the project's version";
}

struct Validator {
    const char* program;
    const char* package;
    std::vector<std::string> arguments; // before the file
    const char* file;                   // under the prefix
};

TEST_F(Installed, TheDesktopEntryAndTheMetadataValidate) {
    const Validator validators[] = {
        {"/usr/bin/desktop-file-validate",
         "desktop-file-utils",
         {},
         "share/applications/org.example.kelvarn.desktop"},
        {"/usr/bin/appstreamcli",
         "appstream",
         {"validate", "--no-net", "--pedantic"},
         "share/metainfo/org.example.kelvarn.metainfo.xml"},
    };
    int ran = 0;
    for (const Validator& v : validators) {
        if (!fs::exists(v.program)) {
            std::printf("skipped %s: not installed (Debian package %s)\n", v.program, v.package);
            continue;
        }
        std::vector<std::string> argv = {v.program};
        argv.insert(argv.end(), v.arguments.begin(), v.arguments.end());
        argv.push_back((prefix_ / v.file).string());
        ProgramRun run = RunProgram(argv);
        EXPECT_EQ(run.code, 0) << v.program << " " << v.file << ":\n" << run.out << run.err;
        ++ran;
    }
    if (ran == 0) {
        GTEST_SKIP() << "neither desktop-file-validate nor appstreamcli is installed";
    }
}

TEST_F(Installed, RenderDrawsTheBuildsFrameOnTheInstalledDataFromRoot) {
    auto render = [&](const fs::path& program, const fs::path& data, const fs::path& out) {
        return RunProgram({program.string(), "--data", data.string(), "--size", "160x90", "--ticks",
                           "1200:1200", "--out", (out / "%05d.png").string()},
                          "/");
    };
    ProgramRun installed =
        render(prefix_ / "bin/kelvarn-render", prefix_ / "share/kelvarn", root_ / "installed");
    ASSERT_EQ(installed.code, 0) << installed.err;
    ProgramRun built = render(fs::path(KV_BIN_DIR) / "kelvarn-render", KV_BIN_DIR, root_ / "built");
    ASSERT_EQ(built.code, 0) << built.err;
    const fs::path frame = "01200.png";
    ASSERT_EQ(PngSize(root_ / "installed" / frame), std::make_pair(160, 90));
    EXPECT_TRUE(ReadFile(root_ / "installed" / frame) == ReadFile(root_ / "built" / frame))
        << "the installed program drew another picture than the build's";
}

TEST_F(Installed, TheDemoStartedFromRootThroughItsDesktopEntryRunsOnTheInstalledData) {
    std::string entry =
        ReadFile(prefix_ / "share/applications" / (std::string(kAppId) + ".desktop"));
    const std::string program = (prefix_ / "bin" / DesktopValue(entry, "Exec")).string();
    DemoProcess demo;
    if (!demo.hasDisplay()) {
        GTEST_SKIP() << "no X display";
    }
    demo.start(program.c_str());
    ASSERT_NE(demo.waitForWindow(), 0u) << "the installed demo opened no window";
    EXPECT_EQ(fs::path(demo.workingDirectory()), prefix_ / "share/kelvarn");
    std::this_thread::sleep_for(3s); // past the splash: 'q' ends the running flight
    demo.press(XK_q);
    EXPECT_EQ(demo.waitForExit(60s), 0);
}

TEST_F(Installed, TheDemoWithoutItsDataNamesBothPlacesAndFails) {
    // A copy of the installed program in a prefix of its own, without share/.
    const fs::path bare = root_ / "bare";
    fs::create_directories(bare / "bin");
    fs::copy_file(prefix_ / "bin/kelvarn", bare / "bin/kelvarn");
    ProgramRun run =
        RunProgram({(bare / "bin/kelvarn").string()}, "/", {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("looked in " + (bare / "bin").string() + " and " +
                           (bare / "share/kelvarn").string()),
              std::string::npos)
        << run.err;
}

} // namespace
