// kelvarn-pack create, list and extract through the real executable.
#include "archive/DataArchive.h"
#include "tests/archive/ArchiveFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/wait.h>

namespace kelvarn::archive::test {
namespace {

// Runs the packing executable as a shell command and checks what a user would see: exit codes,
// both output streams and the files left behind. Tests write their inputs to the fixture's scratch
// folder, and Pack runs one command and returns a ToolRun. Listings then go through Lines, which
// splits them into fields to compare. The first test also loads the packed entries with
// LoadArchiveEntry, so the tool's output is checked against the library's reader as well.
struct ToolRun {
    int exitCode; // -1 when the program did not exit normally (a crash)
    std::string out;
    std::string err;
};

class PackTool : public ::testing::Test {
protected:
    // args is pasted into the command unquoted, so callers must wrap paths with Q and leave the
    // splitting into words to the shell. Both streams go to fixed names in dir_, so each call
    // overwrites the text of the one before; the result therefore carries copies.
    ToolRun Pack(const std::string& args, const std::string& cwd = "") {
        const std::string out = dir_.file("stdout.txt"), err = dir_.file("stderr.txt");
        // The redirections take effect after the cd, so with cwd set the stream paths and the
        // executable's path must be absolute, or they would be looked up under cwd.
        std::string command = (cwd.empty() ? "" : "cd '" + cwd + "' && ") +
                              std::string("'" KELVARN_PACK "' ") + args + " >'" + out + "' 2>'" +
                              err + "'";
        int status = std::system(command.c_str());
        ToolRun r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        Bytes o = ReadFile(out), e = ReadFile(err);
        r.out.assign(o.begin(), o.end());
        r.err.assign(e.begin(), e.end());
        return r;
    }
    std::string File(const std::string& name, const Bytes& content) {
        std::string path = dir_.file(name);
        WriteFile(path, content);
        return path;
    }
    // Single quotes keep spaces and shell characters literal. s must not contain a single quote
    // itself, as that would end the quoting early.
    std::string Q(const std::string& s) { return "'" + s + "'"; }

    ScratchDir dir_;
};

// Splits by line, then by tab. A final newline adds no extra line, and two tabs in a row give an
// empty field, so later columns keep their index.
std::vector<std::vector<std::string>> Lines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, '\t');) {
            fields.push_back(field);
        }
        lines.push_back(fields);
    }
    return lines;
}

TEST_F(PackTool, CreateListExtractWithAMethodPerFile) {
    const Bytes text = TextBytes(60000, 1), noise = RandomBytes(20000, 2), same(30000, 7);
    const std::string a = File("Stone.bmp", text), b = File("Noise.bin", noise),
                      c = File("Same.bin", same), d = File("Best.txt", text);
    const std::string archive = dir_.file("Textures.dat");
    ToolRun create = Pack("create " + Q(archive) + " --method 0 " + Q(a) + " --method 1 " + Q(b) +
                          " --method 2 " + Q(c) + " --method best " + Q(d));
    ASSERT_EQ(create.exitCode, 0) << create.err;

    ToolRun list = Pack("list " + Q(archive));
    ASSERT_EQ(list.exitCode, 0) << list.err;
    auto lines = Lines(list.out);
    ASSERT_EQ(lines.size(), 4u) << list.out;
    const struct {
        const char* name;
        const char* method;
        std::size_t size;
    } kExpected[] = {{"Stone.bmp", "0", text.size()},
                     {"Noise.bin", "1", noise.size()},
                     {"Same.bin", "2", same.size()},
                     {"Best.txt", "2", text.size()}};
    // Entries must lie back to back in command-line order: the first starts at DataStart(4), the
    // second 60,000 bytes later because Stone.bmp is stored as is, and so on by the stored size in
    // column 2. The sum after the last entry must equal the file size, so nothing may trail it.
    std::uint64_t offset = DataStart(4);
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(lines[i].size(), 5u) << list.out;
        EXPECT_EQ(lines[i][0], kExpected[i].name);
        EXPECT_EQ(lines[i][1], kExpected[i].method);
        EXPECT_EQ(lines[i][3], std::to_string(kExpected[i].size));
        EXPECT_EQ(lines[i][4], std::to_string(offset));
        offset += std::stoull(lines[i][2]);
    }
    EXPECT_EQ(lines[0][2], lines[0][3]); // stored as is
    EXPECT_EQ(offset, ReadFile(archive).size());

    const Bytes* contents[] = {&text, &noise, &same, &text};
    for (std::size_t i = 0; i < 4; ++i) {
        std::string out = dir_.file("out" + std::to_string(i));
        ToolRun x = Pack("extract " + Q(archive) + " " + kExpected[i].name + " -o " + Q(out));
        ASSERT_EQ(x.exitCode, 0) << x.err;
        EXPECT_TRUE(ReadFile(out) == *contents[i]) << kExpected[i].name;
        // The demo's reader loads what the tool wrote.
        ArchiveBuffer buffer;
        LoadArchiveEntry(archive.c_str(), kExpected[i].name, buffer);
        EXPECT_TRUE(buffer == *contents[i]) << kExpected[i].name;
    }
    // Without -o the entry lands in the current folder under the name asked for.
    ToolRun x = Pack("extract " + Q(archive) + " same.BIN", dir_.file(""));
    ASSERT_EQ(x.exitCode, 0) << x.err;
    // The entry was packed as Same.bin, so the lookup ignores case while the output file keeps the
    // spelling of the request.
    EXPECT_TRUE(ReadFile(dir_.file("same.BIN")) == same);
}

TEST_F(PackTool, BestKeepsTheSmallestOfTheThree) {
    const std::string noise = File("noise", RandomBytes(5000, 3)),
                      text = File("text", TextBytes(50000, 4));
    const std::string archive = dir_.file("Best.dat");
    // One --method covers both files after it, yet best is settled per file, as the two different
    // results below show.
    ASSERT_EQ(Pack("create " + Q(archive) + " --method best " + Q(noise) + " " + Q(text)).exitCode,
              0);
    auto lines = Lines(Pack("list " + Q(archive)).out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][1], "0"); // random data does not shrink
    EXPECT_EQ(lines[1][1], "2"); // text shrinks most with arithmetic coding
}

TEST_F(PackTool, BadInputIsOneLineOnStderrAndANonZeroExit) {
    const std::string ok = File("ok.txt", ToBytes("fine")), upper = dir_.file("OK.TXT");
    // sub serves two cases: a folder given where a file is expected, and the home of OK.TXT, whose
    // name clashes with ok.txt once case is ignored.
    std::filesystem::create_directory(dir_.file("sub"));
    WriteFile(dir_.file("sub/OK.TXT"), ToBytes("other"));
    const std::string garbage = File("garbage.dat", RandomBytes(3000, 8));
    const std::string archive = dir_.file("Good.dat");
    ASSERT_EQ(Pack("create " + Q(archive) + " " + Q(ok)).exitCode, 0);
    // Exit code 2 marks a malformed command line, such as an unknown method or an option before
    // the archive name. Code 1 marks a well-formed command that fails on its files or names, such
    // as a missing input or a 16-character entry name.
    const struct {
        std::string args;
        int exitCode;
    } kCases[] = {
        {"", 2},
        {"frobnicate", 2},
        {"create", 2},
        {"create " + Q(dir_.file("x.dat")), 2},
        {"create " + Q(dir_.file("x.dat")) + " --method 3 " + Q(ok), 2},
        {"create --method 2 " + Q(dir_.file("x.dat")) + " " + Q(ok), 2},
        {"create " + Q(dir_.file("x.dat")) + " --method", 2},
        {"create " + Q(dir_.file("x.dat")) + " --bogus " + Q(ok), 2},
        {"create " + Q(dir_.file("x.dat")) + " " + Q(dir_.file("missing.bin")), 1},
        {"create " + Q(dir_.file("x.dat")) + " " + Q(dir_.file("sub")), 1},
        {"create " + Q(dir_.file("x.dat")) + " " + Q(File("sixteen_chars.ab", {})), 1},
        {"create " + Q(dir_.file("x.dat")) + " " + Q(ok) + " " + Q(dir_.file("sub/OK.TXT")), 1},
        {"create " + Q(dir_.file("no/such/dir/x.dat")) + " " + Q(ok), 1},
        {"list", 2},
        {"list " + Q(dir_.file("missing.dat")), 1},
        {"list " + Q(garbage), 1},
        {"extract " + Q(archive), 2},
        {"extract " + Q(archive) + " missing.txt -o " + Q(dir_.file("m")), 1},
        {"extract " + Q(dir_.file("missing.dat")) + " ok.txt", 1},
        {"extract " + Q(garbage) + " ok.txt", 1},
        {"extract " + Q(archive) + " ok.txt -o", 2},
    };
    for (const auto& c : kCases) {
        ToolRun r = Pack(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << "\n" << r.err;
        // With position 0, rfind can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(r.err.rfind("kelvarn-pack: ", 0), 0u) << r.err;
    }
    // The failing creates share x.dat, so one check after the loop shows that none of them left a
    // partial archive.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("x.dat")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("m")));
}

TEST_F(PackTool, HelpNamesEveryCommand) {
    ToolRun r = Pack("--help");
    EXPECT_EQ(r.exitCode, 0);
    for (const char* word : {"create", "list", "extract", "--method", "best", "-o"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

} // namespace
} // namespace kelvarn::archive::test
