// The scroller: the text file's reading rules, and the lines drawn through a font that records
// its calls.
#include "GFX/Engine.h"
#include "platform/d3dx/d3dx8core.h"
#include "platform/d3dx/dxtrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tests the scroller in two halves: loadScrollerText, which turns the bytes of a file into line
// records, and drawScroller, which turns those records and an offset into text calls. ScrollerFile
// supplies a temporary file, and Lines copies the loaded records into strings to compare with a
// table. For drawing, Scroller fills the records by hand and plugs in RecordingFont, so positions
// and colours are checked from the call arguments and no picture is rendered.
std::vector<std::string> Lines(const Engine& e) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < e.scrollerLineCount; ++i) {
        out.emplace_back(e.scrollerText[i].text);
    }
    return out;
}

class ScrollerFile : public ::testing::Test {
protected:
    // The test's name is part of the path, so tests of this fixture running side by side do not
    // share a file.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("kelvarn-text-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
    // Removing a file that is already gone is not an error, which the missing-file test relies on.
    void TearDown() override { std::filesystem::remove(path); }
    // Binary mode keeps carriage returns and Ctrl-Z exactly as given. The stream is a temporary,
    // so the file is flushed and closed when the statement ends, before the engine opens it.
    void write(const std::string& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(ScrollerFile, ReadsLinesWithTheTextModeRules) {
    const std::string long255(255, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"lines ending with a line feed", "one\ntwo\n", {"one\n", "two\n"}},
        {"a last line without one", "one\ntwo", {"one\n", "two"}},
        {"carriage returns before line feeds dropped", "one\r\ntwo\r\n", {"one\n", "two\n"}},
        {"a lone carriage return kept", "a\rb\nc\r", {"a\rb\n", "c\r"}},
        {"two carriage returns: the second dropped", "a\r\r\n", {"a\r\n"}},
        {"Ctrl-Z ends the file", "one\n\x1Atwo\n", {"one\n"}},
        {"Ctrl-Z inside a line",
         "on\x1A"
         "e\n",
         {"on"}},
        {"255 characters and a line feed", long255 + "\n", {long255, "\n"}},
        {"a longer line continues",
         std::string(300, 'y'),
         {std::string(255, 'y'), std::string(45, 'y')}},
        {"an empty line", "\n\nz", {"\n", "\n", "z"}},
        {"a carriage return and its line feed in two reads of the file",
         std::string(4095, 'a') + "\r\n",
         [] {
             std::vector<std::string> lines(16, std::string(255, 'a'));
             lines.push_back(std::string(15, 'a') + "\n");
             return lines;
         }()},
        {"an empty file", "", {}},
    };
    auto e = std::make_unique<Engine>();
    for (const Case& c : cases) {
        write(c.bytes);
        EXPECT_EQ(e->loadScrollerText(path.c_str()), 1);
        EXPECT_EQ(Lines(*e), c.lines) << c.name;
    }
    std::free(e->scrollerText);
}

TEST_F(ScrollerFile, AMissingFileGivesNoLinesAndDropsTheOldOnes) {
    auto e = std::make_unique<Engine>();
    write("old\n");
    e->loadScrollerText(path.c_str());
    ASSERT_EQ(e->scrollerLineCount, 1u);
    std::filesystem::remove(path);
    kelvarn::ScopedTraceCapture traces;
    EXPECT_EQ(e->loadScrollerText(path.c_str()), 1);
    EXPECT_EQ(e->scrollerLineCount, 0u);
    EXPECT_EQ(e->scrollerText, nullptr);
    ASSERT_EQ(traces.records().size(), 1u);
    EXPECT_NE(traces.records()[0].message.find(path.string() + ": cannot be opened"),
              std::string::npos)
        << traces.records()[0].message;
}

// However long the text, the scroller keeps a bounded number of lines; what it cuts is reported
// once, naming the file. A text of exactly that many lines is whole.
TEST_F(ScrollerFile, ATextBeyondTheLineLimitIsCutThereWithOneReport) {
    auto e = std::make_unique<Engine>();
    const struct {
        const char* name;
        std::string bytes;
        uint32_t lines;
        bool reported;
    } cases[] = {
        {"twice the limit", std::string(size_t{kMaxScrollerLines} * 2, '\n'), kMaxScrollerLines,
         true},
        {"one line short of it", std::string(kMaxScrollerLines - 1, '\n'), kMaxScrollerLines - 1,
         false},
        {"the limit", std::string(kMaxScrollerLines, '\n'), kMaxScrollerLines, false},
        {"one single line of 8 MiB", std::string(8u << 20, 'w'), kMaxScrollerLines, true},
    };
    for (const auto& c : cases) {
        write(c.bytes);
        kelvarn::ScopedTraceCapture traces;
        e->loadScrollerText(path.c_str());
        EXPECT_EQ(e->scrollerLineCount, c.lines) << c.name;
        ASSERT_EQ(traces.records().size(), c.reported ? 1u : 0u) << c.name;
        if (c.reported) {
            EXPECT_NE(traces.records()[0].message.find(path.string() + ": more than 4096 lines"),
                      std::string::npos)
                << traces.records()[0].message;
        }
    }
    EXPECT_EQ(std::string(e->scrollerText[kMaxScrollerLines - 1].text), std::string(255, 'w'));
    std::free(e->scrollerText);
}

// ---- drawing -------------------------------------------------------------------------------

struct DrawCall {
    std::string text;
    INT count;
    RECT rect;
    DWORD format;
    D3DCOLOR colour;
};

// The reference calls return a fixed 1 and delete nothing, because the font is a plain member of
// Scroller and lives as long as it does.
class RecordingFont : public ID3DXFont {
public:
    std::vector<DrawCall> calls;
    int begins = 0, ends = 0;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetDevice(LPDIRECT3DDEVICE8*) override { return E_NOTIMPL; }
    HRESULT GetLogFont(LOGFONT*) override { return E_NOTIMPL; }
    HRESULT Begin() override {
        ++begins;
        return S_OK;
    }
    INT DrawTextA(LPCSTR s, INT count, LPRECT rect, DWORD format, D3DCOLOR colour) override {
        // Text and rectangle are copied because the caller's pointers need not outlive the call.
        // The count sets the length, so it must be the real one: the Win32 convention of -1 for a
        // terminated string would turn into a huge size here.
        calls.push_back({std::string(s, static_cast<size_t>(count)), count, *rect, format, colour});
        // DrawText reports the height of the text; 25 matches the height of the rectangles the
        // test expects.
        return 25;
    }
    HRESULT End() override {
        ++ends;
        return S_OK;
    }
    HRESULT OnLostDevice() override { return S_OK; }
    HRESULT OnResetDevice() override { return S_OK; }
};

// The engine holds a pointer to the font member, so this object has to stay alive and in place
// while it draws.
struct Scroller {
    std::unique_ptr<Engine> e = std::make_unique<Engine>();
    RecordingFont font;
    explicit Scroller(uint32_t width, uint32_t height, const std::vector<std::string>& lines) {
        e->displayWidth = width;
        e->displayHeight = height;
        e->scrollerFont = &font;
        e->scrollerLineCount = static_cast<uint32_t>(lines.size());
        e->scrollerText =
            static_cast<ScrollerLine*>(std::calloc(lines.size(), sizeof(ScrollerLine)));
        for (size_t i = 0; i < lines.size(); ++i) {
            // Cuts a line at 255 characters and always terminates it, which keeps it within the
            // record.
            std::snprintf(e->scrollerText[i].text, 256, "%s", lines[i].c_str());
        }
    }
    ~Scroller() { std::free(e->scrollerText); }
    std::vector<DrawCall> draw(int offset) {
        // Only the calls are cleared; begins and ends go on counting over several draws.
        font.calls.clear();
        e->drawScroller(offset);
        return font.calls;
    }
};

// The alpha byte is left at zero so that the expected fade can be combined in with a plain OR.
constexpr D3DCOLOR kWhite = 0x00FFFFFF, kCyan = 0x0000FFFF, kRed = 0x00FF0000;

TEST(ScrollerDraw, LinesMoveFadeAndTakeTheirColours) {
    const std::vector<std::string> lines = {"plain line\n", "Title: a colon\n",
                                            "visit kelvarn.example.org\n",
                                            "both: kelvarn.example.org\n", "last"};
    struct Expect {
        uint32_t line;
        LONG top;
        uint32_t alpha;
        D3DCOLOR rgb;
    };
    struct Case {
        uint32_t width, height;
        int offset;
        std::vector<Expect> drawn;
    };
    const Case cases[] = {
        {640, 480, 0, {}},
        {640, 480, 24, {}},
        {640, 480, 25, {{0, 455, 0, kWhite}}}, // bottom on the bottom edge: alpha 0
        {640, 480, 88, {{0, 392, 252, kWhite}, {1, 415, 160, kCyan}, {2, 438, 68, kRed}}},
        {640, 480, 89, {{0, 391, 255, kWhite}, {1, 414, 164, kCyan}, {2, 437, 72, kRed}}},
        {640,
         480,
         200,
         {{0, 280, 255, kWhite},
          {1, 303, 255, kCyan},
          {2, 326, 255, kRed},
          {3, 349, 255, kCyan},
          {4, 372, 255, kWhite}}},
        {640,
         480,
         479,
         {{0, 1, 4, kWhite},
          {1, 24, 96, kCyan},
          {2, 47, 188, kRed},
          {3, 70, 255, kCyan},
          {4, 93, 255, kWhite}}},
        {640,
         480,
         480,
         {{1, 23, 92, kCyan},
          {2, 46, 184, kRed},
          {3, 69, 255, kCyan},
          {4, 92, 255, kWhite}}}, // line 0's top reached 0: gone
        {640, 480, 10000, {}},
        {1024, 768, 25, {{0, 743, 0, kWhite}}},
        {1024,
         768,
         767,
         {{0, 1, 4, kWhite},
          {1, 24, 96, kCyan},
          {2, 47, 188, kRed},
          {3, 70, 255, kCyan},
          {4, 93, 255, kWhite}}},
        {1024,
         768,
         400,
         {{0, 368, 255, kWhite},
          {1, 391, 255, kCyan},
          {2, 414, 255, kRed},
          {3, 437, 255, kCyan},
          {4, 460, 255, kWhite}}},
    };
    for (const Case& c : cases) {
        // A new Scroller for each case starts the counters at zero, so exactly one Begin and one
        // End can be expected.
        Scroller s(c.width, c.height, lines);
        const std::vector<DrawCall> calls = s.draw(c.offset);
        EXPECT_EQ(s.font.begins, 1);
        EXPECT_EQ(s.font.ends, 1);
        const LONG right = c.width == 640 ? 633 : 1013;
        // Stops on a count mismatch, since the loop indexes the expected list by the number of
        // calls made.
        ASSERT_EQ(calls.size(), c.drawn.size()) << c.width << " offset " << c.offset;
        for (size_t k = 0; k < calls.size(); ++k) {
            const Expect& x = c.drawn[k];
            const DrawCall& d = calls[k];
            const std::string& text = lines[x.line];
            EXPECT_EQ(d.text, text);
            EXPECT_EQ(d.count, static_cast<INT>(text.size()));
            EXPECT_EQ(d.rect.top, x.top) << "offset " << c.offset << " line " << x.line;
            EXPECT_EQ(d.rect.bottom, x.top + 25);
            EXPECT_EQ(d.rect.right, right);
            // The width allows 10 pixels per character, line feed included: the first line has 11,
            // so at width 640 its left edge is 633 - 110 = 523.
            EXPECT_EQ(d.rect.left, right - 10 * static_cast<LONG>(text.size()));
            EXPECT_EQ(d.format, static_cast<DWORD>(DT_RIGHT));
            // Alpha fills the top byte, so white at alpha 252 is 0xFCFFFFFF.
            EXPECT_EQ(d.colour, (x.alpha << 24) | x.rgb)
                << "offset " << c.offset << " line " << x.line;
        }
    }
}

} // namespace
