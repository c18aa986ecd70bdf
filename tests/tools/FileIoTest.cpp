// The tools' writer on the shapes a target can have before it is written: a regular file keeps
// its mode, a symbolic link keeps pointing at the file it names, which gets the new bytes.
#include "tools/fileio/FileIo.h"
#include "tests/tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelvarn::tooltest {
namespace {

namespace fs = std::filesystem;

TEST(FileIo, ReplacesAFileThroughItsLinkAndKeepsItsMode) {
    Scratch dir;
    const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
    WriteText(dir / "real.txt", "old");
    ::chmod((dir / "real.txt").c_str(), 0751);
    fs::create_symlink("real.txt", dir / "link.txt");
    std::string error;
    ASSERT_TRUE(fileio::WriteWholeFile((dir / "link.txt").string(), bytes, error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(ReadBytes(dir / "real.txt"), bytes);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "real.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 2u); // no temporary file is left
}

} // namespace
} // namespace kelvarn::tooltest
