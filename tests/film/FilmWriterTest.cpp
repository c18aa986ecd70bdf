// The film writer in process: a fault before or during the writing leaves no film behind,
// and an older film under the name stays as it was.
#include "tools/render/FilmWriter.h"
#include "tests/film/FilmReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace kelvarn::render {
namespace {

namespace fs = std::filesystem;

class FilmWriterTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvarn-film-XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }

    FilmSettings settings(const std::string& name) const {
        FilmSettings s;
        s.path = folder_ / name;
        s.width = 64;
        s.height = 48;
        return s;
    }

    std::unique_ptr<FilmWriter> open(const FilmSettings& s, const FilmTimeline& timeline,
                                     std::string& error) {
        auto file = std::make_unique<PartialFile>();
        if (!file->create(s.path, error)) {
            return nullptr;
        }
        return FilmWriter::Open(s, std::move(file), timeline, nullptr, nullptr, error);
    }

    fs::path folder_;
};

TEST_F(FilmWriterTest, AnEncoderThatIsMissingIsNamedAndLeavesNoFile) {
    FilmSettings s = settings("film.mp4");
    std::string error;
    for (const char* name : {"no-such-encoder", "aac"}) {
        s.encoder = name;
        EXPECT_EQ(open(s, FilmTimeline(1, 10, 40), error), nullptr) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_EQ(entries(), std::vector<std::string>{}) << name;
    }
}

TEST_F(FilmWriterTest, AWriterStoppedBeforeItsEndLeavesTheOlderFilmAsItWas) {
    const FilmSettings s = settings("film.mkv");
    std::ofstream(s.path) << "the older film";
    const FilmTimeline timeline(41, 60, 40);
    std::string error;
    {
        std::unique_ptr<FilmWriter> writer = open(s, timeline, error);
        ASSERT_NE(writer, nullptr) << error;
        EXPECT_EQ(entries().size(), 2u); // the older film and the partial one
        for (int i = 0; i < 8; ++i) {
            uint32_t* picture = writer->picture();
            ASSERT_NE(picture, nullptr);
            std::fill_n(picture, 64 * 48, 0xFF204080u + i);
            writer->submit(1);
        }
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"film.mkv"});
    std::ifstream in(s.path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the older film");

    // Finished, the new film takes the name, with a new file's permissions.
    std::unique_ptr<FilmWriter> writer = open(s, timeline, error);
    ASSERT_NE(writer, nullptr) << error;
    for (uint64_t i = 0; i < timeline.frameCount(); ++i) {
        std::fill_n(writer->picture(), 64 * 48, 0xFF808080u);
        writer->submit(1);
    }
    ASSERT_TRUE(writer->finish(error)) << error;
    EXPECT_EQ(entries(), std::vector<std::string>{"film.mkv"});
    filmtest::FilmContents film;
    ASSERT_TRUE(filmtest::ReadFilm(s.path.string(), false, film, error)) << error;
    EXPECT_EQ(film.times.size(), 20u);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(s.path).permissions(), fs::perms(0666 & ~mask));
}

TEST_F(FilmWriterTest, FinishingWithFramesMissingIsAFault) {
    const FilmSettings s = settings("film.mp4");
    std::string error;
    std::unique_ptr<FilmWriter> writer = open(s, FilmTimeline(41, 60, 40), error);
    ASSERT_NE(writer, nullptr) << error;
    std::fill_n(writer->picture(), 64 * 48, 0xFF808080u);
    writer->submit(3);
    EXPECT_FALSE(writer->finish(error));
    EXPECT_NE(error.find("3 of its 20 frames"), std::string::npos) << error;
    writer.reset();
    EXPECT_EQ(entries(), std::vector<std::string>{});
}

} // namespace
} // namespace kelvarn::render
