// Runs a program with its arguments (no shell between) and returns what it printed, for tests
// that ask a tool such as python3.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace clipwerk::test {

struct ChildRun {
    bool started = false;  // it ran: forked, waited for, and not an exec failure (status 127)
    int status = -1;       // its exit status; -1 when it did not exit
    std::string output;    // its standard output, with its standard error when asked for
};

inline ChildRun RunChild(const std::vector<std::string>& args, bool withErrors = false) {
    ChildRun run;
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) {
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        if (withErrors) {
            ::dup2(fds[1], STDERR_FILENO);
        }
        ::close(fds[0]);
        ::close(fds[1]);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return run;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.started = run.status != 127 && run.status != -1;
    return run;
}

}  // namespace clipwerk::test
