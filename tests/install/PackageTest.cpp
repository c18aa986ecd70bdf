// The Debian package CPack makes from the finished build: its control fields, its files under
// /usr, and what lintian says of it.
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char base[] = "/tmp/kelvarn-package-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        root_ = base;
        ProgramRun cpack = RunProgram({KV_CPACK, "-G", "DEB", "-B", root_.string(), "--config",
                                       std::string(KV_BUILD_DIR) + "/CPackConfig.cmake"});
        log_ = cpack.out + cpack.err;
        for (const fs::directory_entry& e : fs::directory_iterator(root_)) {
            if (e.path().extension() == ".deb") {
                deb_ = e.path();
            }
        }
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    void SetUp() override { ASSERT_FALSE(deb_.empty()) << "cpack made no package:\n" << log_; }

    static std::string field(const char* name) {
        ProgramRun run = RunProgram({"/usr/bin/dpkg-deb", "--field", deb_.string(), name});
        std::string value = run.out;
        while (!value.empty() && value.back() == '\n') {
            value.pop_back();
        }
        return value;
    }

    static fs::path root_, deb_;
    static std::string log_;
};
fs::path Package::root_, Package::deb_;
std::string Package::log_;

TEST_F(Package, IsNamedAndDescribedAsDebianWantsIt) {
    ProgramRun arch = RunProgram({"/usr/bin/dpkg", "--print-architecture"});
    std::string architecture = arch.out.substr(0, arch.out.find('\n'));
    EXPECT_EQ(deb_.filename(), "kelvarn_" KV_VERSION "_" + architecture + ".deb");
    EXPECT_EQ(field("Package"), "kelvarn");
    EXPECT_EQ(field("Version"), KV_VERSION);
    EXPECT_EQ(field("Architecture"), architecture);
    EXPECT_EQ(field("Section"), "graphics");
    EXPECT_EQ(field("Priority"), "optional");
    EXPECT_NE(field("Maintainer").find('<'), std::string::npos);
    EXPECT_NE(field("Description").find("\n ."), std::string::npos) << "no long description";

    // Found from the libraries the programs link, not written down: a few that only the link
    // can have brought in.
    std::string depends = field("Depends");
    for (const char* package : {"libc6", "libsdl2-2.0-0", "libgtk-3-0", "libmpg123-0",
                                "libfreetype6", "libembree3-3", "fonts-liberation"}) {
        EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
    }
}

TEST_F(Package, HoldsTheInstalledTreeUnderUsr) {
    ProgramRun listing = RunProgram({"/usr/bin/dpkg-deb", "--contents", deb_.string()});
    ASSERT_EQ(listing.code, 0) << listing.err;
    std::set<std::string> files;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
        size_t path = line.find("./");
        if (line[0] == '-' && path != std::string::npos) {
            files.insert(line.substr(path + 1));
        }
        EXPECT_EQ(line.find("./usr/local"), std::string::npos) << line;
    }
    for (const char* file :
         {"/usr/bin/kelvarn", "/usr/bin/kelvarn-render", "/usr/share/kelvarn/Scene.dat",
          "/usr/share/kelvarn/track1.mp3", "/usr/share/man/man1/kelvarn.1.gz",
          "/usr/share/applications/org.example.kelvarn.desktop",
          "/usr/share/icons/hicolor/48x48/apps/org.example.kelvarn.png",
          "/usr/share/doc/kelvarn/copyright", "/usr/share/doc/kelvarn/changelog.gz",
          "/usr/share/lintian/overrides/kelvarn"}) {
        EXPECT_TRUE(files.count(file)) << file << " is not in the package";
    }
}

TEST_F(Package, LintianFindsNoError) {
    if (!fs::exists("/usr/bin/lintian")) {
        GTEST_SKIP() << "lintian is not installed (Debian package lintian)";
    }
    ProgramRun lint = RunProgram({"/usr/bin/lintian", "--display-info", deb_.string()});
    // Its findings are shown whatever they are; an error fails the test.
    std::printf("%s", lint.out.c_str());
    std::istringstream lines(lint.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    }
    EXPECT_EQ(lint.code, 0) << lint.err;
}

} // namespace
