// Where the demo looks for its data, on folders made for each case.
#include "shell/DataFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct CandidateCase {
    const char* executable;
    std::vector<std::string> folders;
};

TEST(DataFolder, CandidatesAreTheExecutablesFolderThenShareKelvarnBesideIt) {
    const CandidateCase cases[] = {
        {"/usr/bin/kelvarn", {"/usr/bin", "/usr/share/kelvarn"}},
        {"/opt/kv/build/bin/kelvarn", {"/opt/kv/build/bin", "/opt/kv/build/share/kelvarn"}},
        {"/bin/kelvarn", {"/bin", "/share/kelvarn"}},
        {"/kelvarn", {"/", "/share/kelvarn"}},
    };
    for (const CandidateCase& c : cases) {
        EXPECT_EQ(DataFolderCandidates(c.executable), c.folders) << c.executable;
    }
}

// Two folders, beside and installed, each filled with some of the data files.
class DataFolderFind : public ::testing::Test {
protected:
    void SetUp() override {
        char base[] = "/tmp/kelvarn-datafolder-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        root = base;
        beside = root / "bin";
        installed = root / "share" / "kelvarn";
        fs::create_directories(beside);
        fs::create_directories(installed);
    }
    void TearDown() override { fs::remove_all(root); }

    static void put(const fs::path& folder, const std::vector<const char*>& names) {
        for (const char* name : names) {
            FILE* f = std::fopen((folder / name).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
        }
    }
    static void putAll(const fs::path& folder) {
        put(folder, std::vector<const char*>(std::begin(kDemoDataFiles), std::end(kDemoDataFiles)));
    }

    std::string find(std::string& message) {
        return FindDataFolder({beside.string(), installed.string()}, message);
    }

    fs::path root, beside, installed;
};

TEST_F(DataFolderFind, TheFirstFolderThatHoldsEveryFileWins) {
    std::string message;
    putAll(installed);
    EXPECT_EQ(find(message), installed.string());
    putAll(beside);
    EXPECT_EQ(find(message), beside.string());
    EXPECT_EQ(message, "");
}

TEST_F(DataFolderFind, APartialFolderIsPassedOverAndNamedWithWhatItLacks) {
    put(beside, {"Scene.dat", "Textures.dat"});
    fs::create_directory(beside / "Text1.txt"); // a folder of that name is no file
    std::string message;
    EXPECT_EQ(find(message), "");
    EXPECT_EQ(message, "cannot find the demo's data (Scene.dat, Textures.dat, Text1.txt, "
                       "track1.mp3); looked in " +
                           beside.string() + " (it lacks Text1.txt, track1.mp3) and " +
                           installed.string());

    putAll(installed);
    EXPECT_EQ(find(message), installed.string());
}

TEST_F(DataFolderFind, MissingFoldersAreNamedAsLookedIn) {
    fs::remove_all(root);
    std::string message;
    EXPECT_EQ(find(message), "");
    EXPECT_NE(message.find("looked in " + beside.string() + " and " + installed.string()),
              std::string::npos)
        << message;
}

} // namespace
