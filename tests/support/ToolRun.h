// One run of a command-line tool from a test, through the shell so that arguments may be quoted
// and variables set before the program: its exit code and what it wrote on stdout and stderr.
#pragma once

#include "tests/support/RunProgram.h"

#include <string>

using ToolResult = ProgramRun;

// Runs `program arguments` with /bin/sh -c, from the working directory.
inline ToolResult RunTool(const std::string& program, const std::string& arguments) {
    return RunProgram({"/bin/sh", "-c", program + " " + arguments});
}
