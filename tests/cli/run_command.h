// Runs the clipwerk command as a user would: arguments, its two output streams, its exit status.
#pragma once

#include <string>
#include <vector>

namespace clipwerk::test {

struct CommandResult {
    int status = -1;  // exit status; 128 + n for a death by signal n
    std::string out;
    std::string err;
};

struct CommandOptions {
    std::string workDir;           // where it runs; the test's folder
    std::vector<std::string> env;  // NAME=value additions
    bool asNobody = false;         // under an unprivileged user, for permission tests
    // Standard error is a pipe that nobody reads: its read end is closed before the start.
    bool closedStderr = false;
    bool hangUpIgnored = false;      // started as nohup starts a program
    std::vector<int> blocked;        // signals blocked in its mask at the start, as a launcher may
    std::string stdinFile;           // its standard input; /dev/null when empty
    int stderrFd = -1;               // its standard error, such as a terminal; the file when -1
    std::vector<std::string> unset;  // variables of this process that it does not inherit
};

// Starts the command and returns its process id; the outputs go to files in workDir.
int StartCommand(const std::vector<std::string>& args, const CommandOptions& options);
// Waits for a started command and collects what it wrote.
CommandResult FinishCommand(int pid, const CommandOptions& options);
CommandResult RunCommand(const std::vector<std::string>& args, const CommandOptions& options);
// Text read from a file written by a started command (its standard error so far).
std::string ErrorsSoFar(const CommandOptions& options);
// Whether the running process has a handler of its own for `signal` (its SigCgt mask says so).
bool CatchesSignal(int pid, int signal);
// Whether every thread of the running process is stopped (by SIGSTOP).
bool AllThreadsStopped(int pid);

// What soxi reports of a file: channels, rate, bits and samples per channel; empty on failure.
struct SoxView {
    bool ok = false;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    long long frames = 0;
};
SoxView ReadWithSox(const std::string& path);

}  // namespace clipwerk::test
