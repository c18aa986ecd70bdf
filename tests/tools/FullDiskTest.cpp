// The tools' writes on a disk that fills up while they write: a small tmpfs mounted for the
// test (it needs root; without it the test says so and is skipped). A tool must fail with the
// file's name and the reason, leave no file that looks finished and no temporary file, and
// leave a file that was there before as it was.
#include "archive/ArchiveEncode.h"
#include "tests/render/RenderFixture.h"
#include "tests/scenec/GltfFixture.h"
#include "tests/support/PackedEntries.h"
#include "tests/tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace kelvarn::tooltest {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A tmpfs of `bytes` mounted on a folder of its own while the object lives.
class SmallDisk {
public:
    explicit SmallDisk(size_t bytes) : mountPoint_(scratch_ / "disk") {
        fs::create_directories(mountPoint_);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::geteuid() != 0) {
            why_ = "needs root to mount a tmpfs";
        } else if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const fs::path& path() const { return mountPoint_; }
    const Scratch& scratch() const { return scratch_; }
    // Takes all but `left` bytes of the room still free.
    void fill(size_t left) {
        const fs::space_info space = fs::space(mountPoint_);
        if (space.available > left)
            WriteBytes(mountPoint_ / "filler", Bytes(space.available - left, 0xAB));
    }

private:
    Scratch scratch_;
    fs::path mountPoint_;
    bool mounted_ = false;
    std::string why_;
};

#define REQUIRE_DISK(disk)                                                                         \
    if (!(disk).mounted())                                                                         \
    GTEST_SKIP() << (disk).why()

Bytes Noise(size_t n) {
    std::mt19937 rng(7);
    Bytes b(n);
    for (uint8_t& x : b)
        x = uint8_t(rng());
    return b;
}

// Every file left on the disk: none is a temporary one.
void ExpectNoTemporaryFiles(const fs::path& dir) {
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
}

void ExpectFailureNaming(const Ended& r, const std::string& tool, const std::string& text) {
    ASSERT_FALSE(r.signalled) << r.err;
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err.rfind(tool + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(FullDisk, PackCreateAndExtractLeaveTheOldFileOrNone) {
    SmallDisk disk(256 << 10);
    REQUIRE_DISK(disk);
    const fs::path noise = disk.scratch() / "noise.bin";
    WriteBytes(noise, Noise(400 << 10)); // stored as is: larger than the disk
    const fs::path archive = disk.path() / "Big.dat";
    Ended r = RunToolIn(KELVARN_PACK, {"create", archive.string(), "--method", "0", noise.string()},
                        disk.scratch().path());
    ExpectFailureNaming(r, "kelvarn-pack", archive.string() + ": No space left on device");
    EXPECT_FALSE(fs::exists(archive));

    // An archive that was there before stays whole.
    const Bytes before = {1, 2, 3};
    WriteBytes(archive, before);
    r = RunToolIn(KELVARN_PACK, {"create", archive.string(), "--method", "0", noise.string()},
                  disk.scratch().path());
    ExpectFailureNaming(r, "kelvarn-pack", "No space left on device");
    EXPECT_EQ(ReadBytes(archive), before);

    // Extract: the entry does not fit on what is left.
    const fs::path packed = disk.scratch() / "Noise.dat";
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(
        archive::BuildArchive(PackEntries({{"noise.bin", Noise(200 << 10)}}, 0), bytes, error));
    WriteBytes(packed, bytes);
    disk.fill(64 << 10);
    const fs::path out = disk.path() / "noise.bin";
    r = RunToolIn(KELVARN_PACK, {"extract", packed.string(), "noise.bin", "-o", out.string()},
                  disk.scratch().path());
    ExpectFailureNaming(r, "kelvarn-pack", out.string() + ": No space left on device");
    EXPECT_FALSE(fs::exists(out));
    ExpectNoTemporaryFiles(disk.path());
}

TEST(FullDisk, SceneBuildWritesNoSceneFileThatDoesNotFit) {
    SmallDisk disk(128 << 10);
    REQUIRE_DISK(disk);
    scenec::test::GltfFixture g;
    const int m = g.AddMaterial("floor");
    g.AddNode(
        {{"name", "World"},
         {"extras", {{"kelvarn", "world"}}},
         {"mesh", g.AddQuad({-800, 0, -800}, {800, 0, -800}, {800, 0, 800}, {-800, 0, 800}, m)}});
    const fs::path gltf = disk.scratch() / "room.gltf";
    g.Write(gltf);
    disk.fill(4 << 10); // a lightmap of 1600 units at texel 16 needs 64 KiB
    const fs::path bsp = disk.path() / "TEST2.BSP";
    const Ended r = RunToolIn(KELVARN_SCENE,
                              {"build", gltf.string(), "-o", bsp.string(), "--textures",
                               (disk.scratch() / "tex").string(), "--quiet", "--samples", "1"},
                              disk.scratch().path());
    ExpectFailureNaming(r, "kelvarn-scene", bsp.string() + ": No space left on device");
    EXPECT_FALSE(fs::exists(bsp));
    ExpectNoTemporaryFiles(disk.path());
}

TEST(FullDisk, RenderStopsAtTheFrameThatDoesNotFitAndKeepsOnlyWholeFrames) {
    SmallDisk disk(160 << 10);
    REQUIRE_DISK(disk);
    const fs::path data = disk.scratch() / "data";
    fs::create_directories(data);
    std::string error;
    ASSERT_TRUE(renderfixture::WriteDataFolder(data, renderfixture::RoomScene(),
                                               renderfixture::RoomPictures(),
                                               renderfixture::RoomText(), error))
        << error;
    const Ended r = RunToolIn(KELVARN_RENDER,
                              {"--data", data.string(), "--size", "320x240", "--ticks", "1:40",
                               "--out", (disk.path() / "frames/%02d.png").string()},
                              disk.scratch().path());
    ExpectFailureNaming(r, "kelvarn-render", ": No space left on device");
    EXPECT_EQ(r.exitCode, 1);
    size_t frames = 0;
    for (const auto& entry : fs::directory_iterator(disk.path() / "frames")) {
        // A frame on the disk is a whole PNG: it ends with its IEND chunk.
        const Bytes png = ReadBytes(entry.path());
        ASSERT_GE(png.size(), 12u) << entry.path();
        EXPECT_TRUE(std::equal(png.end() - 8, png.end() - 4, "IEND")) << entry.path();
        ++frames;
    }
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, 40u);
    char failed[32];
    std::snprintf(failed, sizeof failed, "frames/%02zu.png: ", frames + 1);
    EXPECT_NE(r.err.find(failed), std::string::npos) << r.err;
    ExpectNoTemporaryFiles(disk.path());
}

} // namespace
} // namespace kelvarn::tooltest
