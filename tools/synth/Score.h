// The score: a small text format for the demo's music.
//
// One statement a line; an indented line continues the statement above it; a '#' at the start
// of a word starts a comment. A bar has 16 steps.
//
//   tempo BPM
//   preroll SECONDS                 time before the first bar (the pad of the first chord
//                                   already swells in it)
//   tail SECONDS                    time after the last bar, for the echoes to die away
//   chords NAME CHORD...            a progression, one chord a bar (Am, F, C, G7, Dsus4, Bbmaj7)
//   drums NAME kick=STEPS snare=STEPS hat=STEPS     16 characters each: x hit, X accent,
//                                                   o open hat, . rest
//   bass NAME TOKEN x 16            chord tones: 1 3 5 7 8 (root, third, fifth, seventh, octave),
//   arp NAME TOKEN x 16             '-' holds the note before, '.' is silence
//   lead NAME NOTE...               16 tokens a bar, any number of bars: A4, C#5, Bb3, '-', '.'
//   section NAME bars=N chords=NAME [drums=NAME] [bass=NAME] [arp=NAME] [lead=NAME]
//           [fill=NAME] [pad=LEVEL 0..4] [fadein=BARS] [fadeout=BARS]
//                                   fill: a drum pattern for the section's last bar
//
// Sections play in the order written; a pattern name of '-' (or none) leaves that part silent.
// ParseScore returns false with "line N: reason" in `error`.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kelvarn::synth {

constexpr int kStepsPerBar = 16;
// The longest score ParseScore accepts, in seconds.
constexpr double kMaxSeconds = 20 * 60;

struct Chord {
    int root = 0;               // pitch class, 0 = C
    std::vector<int> intervals; // semitones above the root, the root (0) first
};

struct DrumPattern {
    std::string kick, snare, hat; // kStepsPerBar characters each
};

// A step of a tone pattern: a chord tone or MIDI note, a hold, or silence.
struct Step {
    enum Kind { Rest, Hold, Note } kind = Rest;
    int value = 0; // chord-tone degree (1, 3, 5, 7, 8) or MIDI note number
};

struct Section {
    std::string name;
    int bars = 0;
    std::string chords, drums, fill, bass, arp, lead;
    float pad = 0.f;
    float fadeIn = 0.f, fadeOut = 0.f; // bars
};

struct Score {
    float tempo = 120.f;
    float preroll = 0.f, tail = 1.f;
    std::map<std::string, std::vector<Chord>> progressions;
    std::map<std::string, DrumPattern> drums;
    std::map<std::string, std::vector<Step>> bass, arp, lead;
    std::vector<Section> sections;

    int totalBars() const;
    double secondsPerBar() const { return 240.0 / tempo; }
};

bool ParseScore(const std::string& text, Score& score, std::string& error);
// "Am" -> A minor triad; false for a name it does not know.
bool ParseChord(const std::string& name, Chord& chord);
// "C#4" -> 61 (A4 = 69); false for a name it does not know.
bool ParseNote(const std::string& name, int& midi);

} // namespace kelvarn::synth
