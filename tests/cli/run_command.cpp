#include "tests/cli/run_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/json_schema.h"

namespace clipwerk::test {

namespace {

// A file that cannot be opened gives an empty string, so the /proc readers below see a process
// that has gone as one without any lines.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Capture(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        text += buffer;
    }
    ::pclose(pipe);
    return text;
}

// The command with its two libraries, copied to a folder that any user may read, for runs as an
// unprivileged user: the build tree itself may lie below a folder only its owner can enter.
class NobodyStage {
public:
    NobodyStage() {
        char pattern[] = "/tmp/clipwerk-nobody-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            return;
        }
        dir_ = pattern;
        ::chmod(dir_.c_str(), 0755);
        const std::string build = CLIPWERK_BINARY_DIR;
        Copy(CLIPWERK_CLI, "clipwerk");
        Copy(build + "/server/libclipwerk.so", "libclipwerk.so");
        Copy(build + "/server/libclipwerk.so", CLIPWERK_LIBRARY_SONAME);
        Copy(build + "/host/libquorlinlog.so", "libquorlinlog.so");
    }
    ~NobodyStage() {
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }
    std::string Command() const { return dir_ + "/clipwerk"; }
    std::string LibraryPath() const { return "LD_LIBRARY_PATH=" + dir_; }

private:
    void Copy(const std::string& from, const std::string& name) const {
        std::error_code ignored;
        std::filesystem::copy_file(from, dir_ + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        ::chmod((dir_ + "/" + name).c_str(), 0755);
    }
    std::string dir_;
};

// Built at the first run as nobody and shared by the later ones; the folder goes when the static
// is destroyed at exit.
const NobodyStage& Stage() {
    static const NobodyStage stage;
    return stage;
}

// The commands started with --json, whose output every test checks against the schema.
std::mutex jsonRunsLock;
std::set<int> jsonRuns;

void NoteJsonRun(const std::vector<std::string>& args, int pid) {
    const auto end = std::find(args.begin(), args.end(), "--");
    if (pid > 0 && std::find(args.begin(), end, "--json") != end) {
        const std::lock_guard<std::mutex> hold(jsonRunsLock);
        jsonRuns.insert(pid);
    }
}

// Every --json document a test makes the command write validates, whatever the test then asks
// of it. A run killed before it could write is no document, nor is the refusal of a command that
// takes no --json (tests/cli/cli_json_test.cpp asks for the usage documents of those that do).
void CheckJsonRun(int pid, const CommandResult& result) {
    {
        const std::lock_guard<std::mutex> hold(jsonRunsLock);
        if (jsonRuns.erase(pid) == 0) {
            return;
        }
    }
    if (result.out.empty() &&
        (result.status == 2 || (result.status >= 128 && result.status != 130))) {
        return;
    }
    const std::string problems = SchemaProblems(result.out);
    EXPECT_EQ("", problems) << "the --json document does not validate:\n" << result.out;
}

}  // namespace

int StartCommand(const std::vector<std::string>& args, const CommandOptions& options) {
    std::vector<std::string> argv;
    std::vector<std::string> env = options.env;
    const bool asNobody = options.asNobody && ::geteuid() == 0;
    if (asNobody) {
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                Stage().Command()};
        env.push_back(Stage().LibraryPath());
    } else {
        argv.push_back(CLIPWERK_CLI);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = options.workDir + "/command.out";
    const std::string err = options.workDir + "/command.err";
    // Everything the child needs is made before the fork: it only redirects and executes.
    // The additions come first: the first of two entries of one name is the one that counts.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        const std::string name = inherited.substr(0, inherited.find('='));
        if (std::find(options.unset.begin(), options.unset.end(), name) == options.unset.end()) {
            env.push_back(inherited);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    const std::string input = options.stdinFile.empty() ? "/dev/null" : options.stdinFile;
    int unread[2] = {-1, -1};
    if (options.closedStderr && ::pipe2(unread, O_CLOEXEC) == 0) {
        ::close(unread[0]);
    }
    const pid_t pid = ::fork();
    if (pid != 0) {
        if (unread[1] >= 0) {
            ::close(unread[1]);
        }
        NoteJsonRun(args, pid);
        return pid;
    }
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int nullFd = ::open(input.c_str(), O_RDONLY);
    if (outFd < 0 || errFd < 0 || nullFd < 0 || ::chdir(options.workDir.c_str()) != 0) {
        ::_exit(127);
    }
    ::dup2(nullFd, 0);
    ::dup2(outFd, 1);
    ::dup2(options.stderrFd >= 0 ? options.stderrFd : unread[1] >= 0 ? unread[1] : errFd, 2);
    // As from a terminal's shell (or nohup, when asked): a hang-up or a broken pipe is not
    // ignored, whatever this test program was started under.
    ::signal(SIGHUP, options.hangUpIgnored ? SIG_IGN : SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t mask;
    sigemptyset(&mask);
    for (const int number : options.blocked) {
        sigaddset(&mask, number);
    }
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    ::execve(pointers[0], pointers.data(), envp.data());
    ::_exit(127);
}

CommandResult FinishCommand(int pid, const CommandOptions& options) {
    CommandResult result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = Slurp(options.workDir + "/command.out");
    result.err = Slurp(options.workDir + "/command.err");
    CheckJsonRun(pid, result);
    return result;
}

CommandResult RunCommand(const std::vector<std::string>& args, const CommandOptions& options) {
    return FinishCommand(StartCommand(args, options), options);
}

std::string ErrorsSoFar(const CommandOptions& options) {
    return Slurp(options.workDir + "/command.err");
}

bool CatchesSignal(int pid, int signal) {
    std::istringstream status(Slurp("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // Bit n - 1 stands for signal n: SIGINT (2) is caught when the mask has 0x2 set.
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (signal - 1)) & 1) != 0;
        }
    }
    return false;
}

bool AllThreadsStopped(int pid) {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    bool any = false;
    for (; !error && tasks != std::filesystem::directory_iterator(); tasks.increment(error)) {
        // "TID (NAME) STATE ...": the name may hold spaces and parentheses, the state follows
        // the last one.
        const std::string stat = Slurp(tasks->path().string() + "/stat");
        // In "12 (a) b) T 1" the last parenthesis is at 8 and the state at 10. A thread that has
        // ended gives empty text and counts as not stopped.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'T') {
            return false;
        }
        any = true;
    }
    return any && !error;
}

SoxView ReadWithSox(const std::string& path) {
    SoxView view;
    const std::string quoted = "'" + path + "'";
    // Each soxi call prints one number and && ends the chain at the first failure, so the
    // extraction then runs out of numbers and ok is false. The path must hold no single quote.
    std::istringstream fields(Capture("soxi -c " + quoted + " && soxi -r " + quoted +
                                      " && soxi -b " + quoted + " && soxi -s " + quoted +
                                      " 2>/dev/null"));
    view.ok = static_cast<bool>(fields >> view.channels >> view.rate >> view.bits >> view.frames);
    return view;
}

}  // namespace clipwerk::test
