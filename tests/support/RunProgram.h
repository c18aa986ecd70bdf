// Runs a program to its end with an argument vector (no shell), from a given working directory,
// with some environment variables removed, and collects its exit code and output. Its standard
// output may go to a file of the caller's instead (e.g. /dev/full); `out` then stays empty.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ProgramRun {
    int code = -1; // the exit code; 128 plus the signal for a killed program; -1 not started
    std::string out, err;
};

inline ProgramRun RunProgram(const std::vector<std::string>& argv,
                             const std::string& workingDirectory = {},
                             const std::vector<std::string>& unsetVariables = {},
                             const std::string& stdoutPath = {}) {
    ProgramRun run;
    char outName[] = "/tmp/kelvarn-run-out-XXXXXX";
    char errName[] = "/tmp/kelvarn-run-err-XXXXXX";
    int outFd = stdoutPath.empty() ? mkstemp(outName) : open(stdoutPath.c_str(), O_WRONLY);
    int errFd = mkstemp(errName);
    if (outFd < 0 || errFd < 0 || argv.empty()) {
        return run;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) {
            dup2(in, STDIN_FILENO);
        }
        for (const std::string& name : unsetVariables) {
            unsetenv(name.c_str());
        }
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    auto slurp = [](const char* name) {
        std::stringstream s;
        s << std::ifstream(name).rdbuf();
        std::remove(name);
        return s.str();
    };
    run.out = stdoutPath.empty() ? slurp(outName) : "";
    run.err = slurp(errName);
    return run;
}
