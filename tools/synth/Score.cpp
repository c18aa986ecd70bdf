/*
 * Reads the text of a score into a Score in two passes. The first drops comments and joins
 * indented lines, giving token lists tagged with the line they began on; the second takes the
 * statements in order and fills the score's tables. Sections hold pattern names, not patterns, and
 * a name must be defined above the section that uses it. References and the total length are
 * checked here, which lets RenderScore look names up without checks of its own. A failure can
 * leave the score partly filled.
 */
#include "tools/synth/Score.h"

#include <cctype>
#include <sstream>

namespace kelvarn::synth {

// ParseScore's length limit keeps the sum small: at 400 bpm a bar lasts 0.6 s, so 20 minutes hold
// 2000 bars.
int Score::totalBars() const {
    int n = 0;
    for (const Section& s : sections)
        n += s.bars;
    return n;
}

namespace {

// Reads a capital letter and an optional # or b, and leaves `pos` after them so the caller can
// read the rest; on failure nothing moves. Accidentals wrap within the octave: Cb is (0 + 11) % 12
// = 11.
bool PitchClass(const std::string& s, size_t& pos, int& pc) {
    static const int kBase[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (pos >= s.size() || s[pos] < 'A' || s[pos] > 'G')
        return false;
    pc = kBase[s[pos] - 'A'];
    ++pos;
    if (pos < s.size() && s[pos] == '#') {
        pc = (pc + 1) % 12;
        ++pos;
    } else if (pos < s.size() && s[pos] == 'b') {
        pc = (pc + 11) % 12;
        ++pos;
    }
    return true;
}

} // namespace

bool ParseChord(const std::string& name, Chord& chord) {
    size_t pos = 0;
    int pc = 0;
    if (!PitchClass(name, pos, pc))
        return false;
    // The order inside each list matters: DegreeInterval takes the third, fifth and seventh by
    // position.
    static const std::map<std::string, std::vector<int>> kQualities = {
        {"", {0, 4, 7}},       {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},
        {"m7", {0, 3, 7, 10}}, {"maj7", {0, 4, 7, 11}}, {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},   {"add9", {0, 4, 7, 14}}, {"madd9", {0, 3, 7, 14}},
    };
    // The whole rest of the name has to match, and an empty rest is the major triad. Bbmaj7 leaves
    // `maj7` after root 10; Amin is refused.
    auto q = kQualities.find(name.substr(pos));
    if (q == kQualities.end())
        return false;
    chord.root = pc;
    chord.intervals = q->second;
    return true;
}

bool ParseNote(const std::string& name, int& midi) {
    size_t pos = 0;
    int pc = 0;
    // Exactly one character may remain and must be the octave digit, so A10 and A-1 are refused.
    // The cast keeps a negative char out of isdigit, where it is undefined.
    if (!PitchClass(name, pos, pc) || pos + 1 != name.size() || !std::isdigit(uint8_t(name[pos])))
        return false;
    midi = (name[pos] - '0' + 1) * 12 + pc;
    return true;
}

namespace {

struct LineParser {
    int line;
    std::string& error;

    // Returns false so that a parser can report and leave in one statement.
    bool fail(const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        return false;
    }
};

// Reads the tokens from `first` on, past the keyword and the name: chord tones when `degrees` is
// set, note names otherwise. Steps are appended, so `out` must come in empty for the length check
// to hold.
bool ParseSteps(const std::vector<std::string>& tokens, size_t first, bool degrees,
                std::vector<Step>& out, LineParser& p) {
    for (size_t i = first; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        Step s;
        if (t == ".") {
            s.kind = Step::Rest;
        } else if (t == "-") {
            s.kind = Step::Hold;
        } else if (degrees) {
            if (t != "1" && t != "3" && t != "5" && t != "7" && t != "8")
                return p.fail("chord tone '" + t + "' is not 1, 3, 5, 7 or 8");
            s.kind = Step::Note;
            s.value = t[0] - '0';
        } else {
            if (!ParseNote(t, s.value))
                return p.fail("'" + t + "' is not a note name");
            s.kind = Step::Note;
        }
        out.push_back(s);
    }
    // 0 % 16 is 0, so an empty pattern needs its own test; ForEachNote later takes a remainder by
    // the size.
    if (out.empty() || out.size() % kStepsPerBar != 0)
        return p.fail("a pattern needs a whole number of bars of 16 steps, not " +
                      std::to_string(out.size()));
    return true;
}

// Splits at the first '='. An empty key is refused but an empty value is not, so in a section
// `drums=` means the same as `drums=-`.
bool SplitKey(const std::string& token, std::string& key, std::string& value) {
    size_t eq = token.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    key = token.substr(0, eq);
    value = token.substr(eq + 1);
    return true;
}

bool ParseNumber(const std::string& s, float& v) {
    std::istringstream in(s);
    in >> v;
    // Reaching the end rules out trailing characters: 120x reads 120 but stops before the x. `v`
    // may have been written even when this returns false.
    return !in.fail() && in.eof();
}

} // namespace

bool ParseScore(const std::string& text, Score& score, std::string& error) {
    // Statements, each with the line it starts on; an indented line continues the one before.
    std::vector<std::pair<int, std::vector<std::string>>> statements;
    {
        std::istringstream in(text);
        std::string raw;
        int lineNo = 0;
        while (std::getline(in, raw)) {
            ++lineNo;
            // A comment's '#' stands at the start of a word: G#4 is a note.
            for (size_t i = 0; i < raw.size(); ++i)
                if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
                    raw.resize(i);
                    break;
                }
            std::istringstream words(raw);
            std::vector<std::string> t;
            for (std::string w; words >> w;)
                t.push_back(w);
            // A blank or comment-only line counts in lineNo but does not end a statement, so an
            // indented line after it still continues the one above.
            if (t.empty())
                continue;
            bool continues = raw[0] == ' ' || raw[0] == '\t';
            if (continues && !statements.empty())
                statements.back().second.insert(statements.back().second.end(), t.begin(), t.end());
            else
                statements.push_back({lineNo, t});
        }
    }
    for (const auto& [lineNo, t] : statements) {
        LineParser p{lineNo, error};
        const std::string& kw = t[0];
        if (kw == "tempo") {
            // The value is stored before its range is tested. The limits keep a bar between 0.6
            // and 12 seconds. Tempo holds for the whole score, so a second statement replaces the
            // first.
            if (t.size() != 2 || !ParseNumber(t[1], score.tempo) || score.tempo < 20 ||
                score.tempo > 400)
                return p.fail("tempo needs one number of beats a minute, 20 to 400");
            continue;
        }
        if (kw == "preroll" || kw == "tail") {
            float& v = kw == "preroll" ? score.preroll : score.tail;
            if (t.size() != 2 || !ParseNumber(t[1], v) || v < 0 || v > 30)
                return p.fail(kw + " needs one number of seconds, 0 to 30");
            continue;
        }
        if (t.size() < 2)
            return p.fail("'" + kw + "' needs a name");
        const std::string& name = t[1];
        if (kw == "chords") {
            std::vector<Chord> prog;
            for (size_t i = 2; i < t.size(); ++i) {
                Chord c;
                if (!ParseChord(t[i], c))
                    return p.fail("'" + t[i] + "' is not a chord name");
                prog.push_back(c);
            }
            if (prog.empty())
                return p.fail("a progression needs at least one chord");
            // A repeated name replaces the earlier definition, also for sections already read, as
            // they look the name up only when rendered.
            score.progressions[name] = prog;
        } else if (kw == "drums") {
            DrumPattern d{std::string(kStepsPerBar, '.'), std::string(kStepsPerBar, '.'),
                          std::string(kStepsPerBar, '.')};
            for (size_t i = 2; i < t.size(); ++i) {
                std::string key, value;
                if (!SplitKey(t[i], key, value))
                    return p.fail("'" + t[i] + "' is not INSTRUMENT=STEPS");
                if (value.size() != kStepsPerBar ||
                    value.find_first_not_of(".xXo") != std::string::npos)
                    return p.fail("'" + key + "' needs 16 steps of . x X o");
                if (key == "kick")
                    d.kick = value;
                else if (key == "snare")
                    d.snare = value;
                else if (key == "hat")
                    d.hat = value;
                else
                    return p.fail("no drum called '" + key + "'");
            }
            score.drums[name] = d;
        } else if (kw == "bass" || kw == "arp" || kw == "lead") {
            std::vector<Step> steps;
            if (!ParseSteps(t, 2, kw != "lead", steps, p))
                return false;
            auto& table = kw == "bass" ? score.bass : kw == "arp" ? score.arp : score.lead;
            table[name] = steps;
        } else if (kw == "section") {
            Section s;
            s.name = name;
            for (size_t i = 2; i < t.size(); ++i) {
                std::string key, value;
                if (!SplitKey(t[i], key, value))
                    return p.fail("'" + t[i] + "' is not KEY=VALUE");
                float number = 0;
                // A value that is no number is not an error yet, since most settings take names.
                // `bars=x` or `pad=9` match no branch and end in the last else.
                bool isNumber = ParseNumber(value, number);
                std::string ref = value == "-" ? "" : value;
                // The range test comes first because converting a float too large for int is
                // undefined; the last test then refuses 2.5.
                if (key == "bars" && isNumber && number >= 1 && number <= 100000 &&
                    number == int(number))
                    s.bars = int(number);
                else if (key == "pad" && isNumber && number >= 0 && number <= 4)
                    s.pad = number;
                else if (key == "fadein" && isNumber && number >= 0)
                    s.fadeIn = number;
                else if (key == "fadeout" && isNumber && number >= 0)
                    s.fadeOut = number;
                else if (key == "chords")
                    s.chords = ref;
                else if (key == "drums")
                    s.drums = ref;
                else if (key == "fill")
                    s.fill = ref;
                else if (key == "bass")
                    s.bass = ref;
                else if (key == "arp")
                    s.arp = ref;
                else if (key == "lead")
                    s.lead = ref;
                else
                    return p.fail("bad section setting '" + t[i] + "'");
            }
            // bars=0 does not get past the range test, so 0 here means the setting was missing.
            if (s.bars == 0)
                return p.fail("a section needs bars=N");
            // Unlike the parts below, chords are required: leaving them out gives an empty name,
            // which no token can define.
            if (!score.progressions.count(s.chords))
                return p.fail("section '" + s.name + "' names no known progression");
            if (!s.drums.empty() && !score.drums.count(s.drums))
                return p.fail("no drum pattern '" + s.drums + "'");
            if (!s.fill.empty() && !score.drums.count(s.fill))
                return p.fail("no drum pattern '" + s.fill + "'");
            if (!s.bass.empty() && !score.bass.count(s.bass))
                return p.fail("no bass pattern '" + s.bass + "'");
            if (!s.arp.empty() && !score.arp.count(s.arp))
                return p.fail("no arp pattern '" + s.arp + "'");
            if (!s.lead.empty() && !score.lead.count(s.lead))
                return p.fail("no lead pattern '" + s.lead + "'");
            score.sections.push_back(s);
        } else {
            return p.fail("unknown statement '" + kw + "'");
        }
    }
    if (score.sections.empty()) {
        error = "the score has no sections";
        return false;
    }
    // Sections are summed in doubles: a huge bar count cannot wrap around.
    double bars = 0;
    for (const Section& s : score.sections)
        bars += s.bars;
    // Preroll and tail count too: 600 bars at 120 bpm fill the 1200 s exactly, and the default
    // tail of 1 s takes them over.
    if (score.preroll + bars * score.secondsPerBar() + score.tail > kMaxSeconds) {
        error = "the score lasts longer than " + std::to_string(int(kMaxSeconds / 60)) + " minutes";
        return false;
    }
    return true;
}

} // namespace kelvarn::synth
