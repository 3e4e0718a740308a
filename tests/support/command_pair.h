// Starts two runs of a command at nearly one instant, the second a given time after the first:
// both children are made first and wait on one pipe, so that neither pays for the other's fork,
// and the follower counts its delay from the moment both are let go. Each child runs as
// StartCommand runs one (tests/cli/run_command.h): its outputs go to command.out and
// command.err in its work folder, and FinishCommand collects it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/run_command.h"

namespace clipwerk::test {

namespace command_pair_detail {

// Everything a child needs, made before the fork: it only waits, redirects and executes.
struct Launch {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::vector<char*> argp;
    std::vector<char*> envp;
    std::string out;
    std::string err;
    std::string workDir;

    Launch(const std::string& program, const std::vector<std::string>& args,
           const CommandOptions& options)
        : env(options.env),
          out(options.workDir + "/command.out"),
          err(options.workDir + "/command.err"),
          workDir(options.workDir) {
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        // The additions come first: the first of two entries of one name is the one that counts.
        for (char** entry = environ; *entry != nullptr; ++entry) {
            env.emplace_back(*entry);
        }
        for (std::string& arg : argv) {
            argp.push_back(arg.data());
        }
        argp.push_back(nullptr);
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
    }
};

// In the child: waits for the pipe to close, then for `delay`, then becomes the command.
[[noreturn]] inline void RunChild(const Launch& launch, int gate, std::chrono::nanoseconds delay) {
    char byte;
    while (::read(gate, &byte, 1) < 0) {
    }
    const auto due = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < due) {
    }
    const int outFd = ::open(launch.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int errFd = ::open(launch.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int nullFd = ::open("/dev/null", O_RDONLY);
    if (outFd < 0 || errFd < 0 || nullFd < 0 || ::chdir(launch.workDir.c_str()) != 0) {
        ::_exit(127);
    }
    ::dup2(nullFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(launch.argp[0], launch.argp.data(), launch.envp.data());
    ::_exit(127);
}

inline int Fork(const Launch& launch, int gate, std::chrono::nanoseconds delay, int other) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(other);
        RunChild(launch, gate, delay);
    }
    return pid;
}

}  // namespace command_pair_detail

struct PairPids {
    int first = -1;
    int second = -1;
};

// Starts `program` with `firstArgs` and with `secondArgs`; the follower (the second, or the first
// when `secondLeads`) starts `delay` after the other. A pid below 0 is a fork that failed.
inline PairPids StartPair(const std::string& program, const std::vector<std::string>& firstArgs,
                          const CommandOptions& firstOptions,
                          const std::vector<std::string>& secondArgs,
                          const CommandOptions& secondOptions, bool secondLeads,
                          std::chrono::nanoseconds delay) {
    using command_pair_detail::Launch;
    const Launch first(program, firstArgs, firstOptions);
    const Launch second(program, secondArgs, secondOptions);
    int gate[2];
    PairPids pids;
    if (::pipe2(gate, O_CLOEXEC) != 0) {
        return pids;
    }
    const std::chrono::nanoseconds none{0};
    pids.first = command_pair_detail::Fork(first, gate[0], secondLeads ? delay : none, gate[1]);
    pids.second = command_pair_detail::Fork(second, gate[0], secondLeads ? none : delay, gate[1]);
    // Closing the only write end wakes both children at once.
    ::close(gate[1]);
    ::close(gate[0]);
    return pids;
}

}  // namespace clipwerk::test
