// Every installed program's manual page names exactly the options its --help lists, and the
// pages the build made render without a complaint from man.
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Page {
    const char* program;
    bool hasHelp; // the demo reads no command line: its page names no option
};

const Page kPages[] = {
    {"kelvarn", false},
    {"kelvarn-pack", true},
    {"kelvarn-scene", true},
    {"kelvarn-render", true},
};

std::string ReadFile(const fs::path& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

// Every word that starts with one or two dashes and a letter, where the dash does not continue
// a word ("16-byte", "kelvarn-pack" are none).
std::set<std::string> OptionsIn(const std::string& text) {
    auto wordChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    };
    std::set<std::string> options;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-' || (i > 0 && wordChar(text[i - 1]))) {
            continue;
        }
        size_t start = i;
        size_t letter = i + (i + 1 < text.size() && text[i + 1] == '-' ? 2 : 1);
        if (letter >= text.size() || !std::isalpha(static_cast<unsigned char>(text[letter]))) {
            continue;
        }
        i = letter;
        while (i < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-')) {
            ++i;
        }
        options.insert(text.substr(start, i - start));
    }
    return options;
}

// The text of the scdoc source's sections ("# NAME" and so on) with the given headings.
std::string Sections(const std::string& page, const std::set<std::string>& headings) {
    std::string text;
    bool keep = false;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# ", 0) == 0) {
            keep = headings.count(line.substr(2)) > 0;
        } else if (keep) {
            text += line + "\n";
        }
    }
    return text;
}

// Each option of the help is described under OPTIONS; the synopsis, the commands and the options
// name no option the help lacks. (Examples may show other programs' options.)
TEST(ManPages, NameTheOptionsOfEachProgramsHelp) {
    for (const Page& page : kPages) {
        const std::string source = std::string("docs/man/") + page.program + ".1.scd";
        const fs::path sourcePath = fs::path(KV_SOURCE_DIR) / source;
        ASSERT_TRUE(fs::exists(sourcePath)) << source << " is missing";
        const std::string text = ReadFile(sourcePath);
        std::set<std::string> described = OptionsIn(Sections(text, {"OPTIONS"}));
        std::set<std::string> named =
            OptionsIn(Sections(text, {"SYNOPSIS", "COMMANDS", "OPTIONS"}));
        std::set<std::string> listed;
        if (page.hasHelp) {
            ProgramRun help = RunProgram({std::string(KV_BIN_DIR) + "/" + page.program, "--help"});
            ASSERT_EQ(help.code, 0) << page.program << " --help: " << help.err;
            listed = OptionsIn(help.out);
            EXPECT_FALSE(listed.empty()) << page.program << " --help lists no option";
        }
        for (const std::string& option : listed) {
            if (!described.count(option)) {
                ADD_FAILURE() << page.program << " --help lists " << option << ", but its manual "
                              << "page " << source << " does not: document " << option
                              << " there, under OPTIONS";
            }
        }
        for (const std::string& option : named) {
            if (!listed.count(option)) {
                ADD_FAILURE() << source << " names " << option << ", but " << page.program
                              << (page.hasHelp ? " --help does not list it: add it to the help "
                                                 "or take it out of the page"
                                               : " reads no command line: take it out of the page");
            }
        }
    }
}

TEST(ManPages, TheBuiltPagesRenderWithoutWarnings) {
    const char* man = "/usr/bin/man";
    if (!fs::exists(man)) {
        GTEST_SKIP() << "man is not installed (Debian package man-db)";
    }
    for (const Page& page : kPages) {
        const std::string built = std::string(KV_MAN_DIR) + "/" + page.program + ".1.gz";
        ASSERT_TRUE(fs::exists(built)) << built;
        // As Debian's checks read a page: every groff warning on, at a terminal's width.
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("MANROFFSEQ", "", 1);
        setenv("MANWIDTH", "80", 1);
        ProgramRun shown = RunProgram({man, "--warnings", "-E", "UTF-8", "-l", built});
        EXPECT_EQ(shown.code, 0) << built;
        EXPECT_EQ(shown.err, "") << built;
        EXPECT_NE(shown.out.find(std::string("Kelvarn ") + KV_VERSION), std::string::npos)
            << built << " does not carry the project's version";
        EXPECT_NE(shown.out.find("NAME"), std::string::npos) << built;
    }
}

} // namespace
