/*
 * Checks the text score parser from the bottom up: single chord and note names first, then a whole
 * score read into a Score, then rejected scores and the messages they give. Each parser returns a
 * bool and fills an output argument, so the tests assert success before looking at the result. The
 * cases are tables, and the streamed name or text tells which row failed.
 */
#include "tools/synth/Score.h"

#include <gtest/gtest.h>

using namespace kelvarn::synth;

namespace {

// One progression and one section that uses it, with no drums, bass or lead. It must parse, which
// shows that those settings are optional.
const char* kMinimal = "tempo 120\n"
                       "chords a Am\n"
                       "section s bars=1 chords=a pad=1\n";

TEST(Names, ChordsAndNotes) {
    struct {
        const char* name;
        // Semitones above C, so A is 9 and Bb is 10. The intervals count from this root and may
        // pass the octave: the added ninth is 12 + 2 = 14.
        int root;
        std::vector<int> intervals;
    } chords[] = {{"Am", 9, {0, 3, 7}},     {"F", 5, {0, 4, 7}},
                  {"G7", 7, {0, 4, 7, 10}}, {"Bbmaj7", 10, {0, 4, 7, 11}},
                  {"C#sus4", 1, {0, 5, 7}}, {"Amadd9", 9, {0, 3, 7, 14}}};
    for (const auto& c : chords) {
        Chord chord;
        ASSERT_TRUE(ParseChord(c.name, chord)) << c.name;
        EXPECT_EQ(chord.root, c.root) << c.name;
        EXPECT_EQ(chord.intervals, c.intervals) << c.name;
    }
    // A valid start is not enough: "Am9b" begins like a chord but must fail as a whole, and a
    // lower-case root is refused.
    for (const char* bad : {"", "H", "Am9b", "a"}) {
        Chord chord;
        EXPECT_FALSE(ParseChord(bad, chord)) << bad;
    }
    struct {
        const char* name;
        // C4 is 60 and each octave adds 12, so C#5 is 60 + 12 + 1 = 73 and Bb3 is 48 + 10 = 58.
        int midi;
    } notes[] = {{"A4", 69}, {"C4", 60}, {"C#5", 73}, {"Bb3", 58}, {"G#4", 68}};
    for (const auto& n : notes) {
        int midi = 0;
        ASSERT_TRUE(ParseNote(n.name, midi)) << n.name;
        EXPECT_EQ(midi, n.midi) << n.name;
    }
    for (const char* bad : {"A", "A45", "X4", "4"}) {
        int midi = 0;
        EXPECT_FALSE(ParseNote(bad, midi)) << bad;
    }
}

TEST(ParseScore, ReadsEveryStatement) {
    // The '#' in C#5 belongs to the note, while the one in "#comment" after a space starts a
    // comment; both must keep working.
    const char* text = "tempo 96  # comment\n"
                       "preroll 2\n"
                       "chords p Am F\n"
                       "drums d kick=x.......x....... hat=x.x.x.x.x.x.x.x.\n"
                       "bass b 1 - . 5 . . 8 . 1 - . 5 . . 3 . #comment\n"
                       "lead l A4 - - - C#5 - - - E5 - - - . . . .\n"
                       "       E5 - - - - - - - . . . . . . . .\n"
                       "section one bars=4 chords=p drums=d fill=d bass=b lead=l pad=0.5 fadein=1\n"
                       "section two bars=2 chords=p lead=-\n";
    Score s;
    std::string error;
    ASSERT_TRUE(ParseScore(text, s, error)) << error;
    EXPECT_FLOAT_EQ(s.tempo, 96.f);
    EXPECT_FLOAT_EQ(s.preroll, 2.f);
    EXPECT_EQ(s.progressions["p"].size(), 2u);
    EXPECT_EQ(s.drums["d"].kick, "x.......x.......");
    // The drums line gives no snare, so it must come back as a full bar of 16 rests.
    EXPECT_EQ(s.drums["d"].snare, "................");
    EXPECT_EQ(s.bass["b"][1].kind, Step::Hold);
    EXPECT_EQ(s.bass["b"][3].value, 5);
    ASSERT_EQ(s.lead["l"].size(), 32u); // the indented line continues the pattern
    EXPECT_EQ(s.lead["l"][4].value, 73);
    // Step 16 is the first of the indented line, E5.
    EXPECT_EQ(s.lead["l"][16].value, 76);
    ASSERT_EQ(s.sections.size(), 2u);
    EXPECT_EQ(s.sections[0].bars, 4);
    EXPECT_FLOAT_EQ(s.sections[0].pad, 0.5f);
    EXPECT_EQ(s.sections[0].fill, "d");
    // A lone '-' as the lead means none, not a pattern of that name.
    EXPECT_TRUE(s.sections[1].lead.empty());
    EXPECT_EQ(s.totalBars(), 6);
    // At tempo 96 a beat lasts 60 / 96 = 0.625 s, and four beats make 2.5 s.
    EXPECT_DOUBLE_EQ(s.secondsPerBar(), 2.5);
}

TEST(ParseScore, NamesTheLineAndTheFault) {
    struct {
        std::string text;
        // Only the start of the message, so the wording after it can change freely.
        std::string expected;
    } cases[] = {
        {"tempo fast\n", "line 1: tempo"},
        {"tempo 1000\n", "line 1: tempo"},
        {"chords p Am Xq\n", "line 1: 'Xq' is not a chord name"},
        {"drums d kick=x..\n", "line 1: 'kick' needs 16 steps"},
        {"drums d cowbell=x...............\n", "line 1: no drum called 'cowbell'"},
        {"bass b 1 2 . . . . . . . . . . . . . .\n", "line 1: chord tone '2'"},
        {"lead l A4 - -\n", "line 1: a pattern needs a whole number of bars"},
        {"chords a Am\nsection s chords=a\n", "line 2: a section needs bars=N"},
        {"chords a Am\nsection s bars=2 chords=b\n", "line 2: section 's' names no known"},
        {"chords a Am\nsection s bars=2 chords=a drums=zz\n", "line 2: no drum pattern 'zz'"},
        {"chords a Am\nsection s bars=2 chords=a fill=zz\n", "line 2: no drum pattern 'zz'"},
        {"chords a Am\nsection s bars=2 chords=a pad\n", "line 2: 'pad' is not KEY=VALUE"},
        {"\n\nwobble 3\n", "line 3: unknown statement 'wobble'"},
        {"tempo 100\n", "the score has no sections"},
        {"chords a Am\nsection s bars=99999 chords=a\n", "the score lasts longer than 20 minutes"},
        {"chords a Am\nsection s bars=1e12 chords=a\n", "line 2: bad section setting"},
    };
    for (const auto& c : cases) {
        Score s;
        std::string error;
        EXPECT_FALSE(ParseScore(c.text, s, error)) << c.text;
        // With position 0, rfind gives 0 only if the error begins with the expected text.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << c.text << " gave: " << error;
    }
    Score s;
    std::string error;
    EXPECT_TRUE(ParseScore(kMinimal, s, error)) << error;
}

} // namespace
