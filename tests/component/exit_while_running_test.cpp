// A client that returns from main while its divide or combine runs ends with status 0 and
// without a word on its error stream: no table that the worker uses is destroyed under it by
// exit(), which the sanitizer builds report as a use after free or a pure virtual call.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

extern char** environ;

namespace clipwerk::test {
namespace {

// Runs often enough that an exit meets the worker in each of its steps.
constexpr int kRuns = 8;
constexpr int kPatienceMs = 60000;

struct Outcome {
    int status = -1;  // the exit status; 128 + n for a death by signal n
    std::string output;
    std::string errors;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Outcome RunClient(const std::vector<std::string>& args, const std::string& output,
                  const std::string& errors) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(CLIPWERK_EXIT_CLIENT));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    Outcome outcome;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // A sanitizer's report at exit can deadlock with its leak check: such a run is ended.
        for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
            if (waited == kPatienceMs) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            ::usleep(1000);
        }
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.output = Slurp(output);
    outcome.errors = Slurp(errors);
    return outcome;
}

class ExitWhileRunning : public ::testing::Test {
protected:
    std::string Wave(const std::string& name, size_t seconds) const {
        const std::string path = dir_.File(name);
        WriteFile(path, CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(seconds * 176400)));
        return path;
    }
    void ExpectCleanExits(const std::vector<std::string>& args) const {
        int cut = 0;
        for (int run = 0; run < kRuns; ++run) {
            const Outcome outcome =
                RunClient(args, dir_.File("output.txt"), dir_.File("errors.txt"));
            EXPECT_EQ(0, outcome.status) << "run " << run << ":\n" << outcome.errors;
            EXPECT_EQ("", outcome.errors) << "run " << run;
            cut += outcome.output == "returned while the job ran\n" ? 1 : 0;
        }
        EXPECT_GT(cut, 0) << "no run returned while its worker was still at work";
    }

    TempDir dir_;
    // The worker logs through the capture module while the process exits.
    LogCapture log_{dir_};
};

TEST_F(ExitWhileRunning, Divide) {
    ExpectCleanExits({"divide", Wave("source.wav", 30), "600", dir_.File("piece")});
}

TEST_F(ExitWhileRunning, Combine) {
    std::vector<std::string> args = {"combine", dir_.File("joined.wav")};
    for (int i = 0; i < 200; ++i) {
        args.push_back(Wave("in" + std::to_string(i) + ".wav", 1));
    }
    ExpectCleanExits(args);
}

}  // namespace
}  // namespace clipwerk::test
