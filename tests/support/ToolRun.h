// One run of a command-line tool from a test: its exit code and what it wrote on stdout and
// stderr, through files in the working directory.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

struct ToolResult {
    int code = -1; // the exit code, or -1 when the program did not exit by itself
    std::string out, err;
};

// Runs `program arguments` through the shell, so arguments may be quoted.
inline ToolResult RunTool(const std::string& program, const std::string& arguments) {
    const std::string out = "tool.out", err = "tool.err";
    const std::string command = program + " " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    ToolResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream o, e;
    o << std::ifstream(out).rdbuf();
    e << std::ifstream(err).rdbuf();
    r.out = o.str();
    r.err = e.str();
    return r;
}
