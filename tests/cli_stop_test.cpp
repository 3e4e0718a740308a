// How the command ends when something asks it to stop or kills it. Ctrl-C, a hang-up and a
// standard error that nobody reads all stop the job the same way: exit status 130, the pieces
// finished read right with sox and Python's wave module, an in-place source stays whole. A
// hang-up ignored from the start (nohup) stays ignored. A stop during the preparation writes
// nothing. Whatever ends the command, SIGKILL included, it leaves
// nothing behind in the temporary folder.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

constexpr int kPieces = 10;
constexpr uint32_t kLongSeconds = 600;

// A ten-minute source in ten one-minute pieces, ordinary or in place.
class CliLongDivide : public Cli {
protected:
    void MakeSource() {
        Source("long.wav", kLongSeconds);
        original_ = ReadFile(Long());
    }
    std::string Long() const { return dir_.File("long.wav"); }
    std::string Piece(int i, bool inPlace) const {
        return inPlace && i == 0 ? Long() : dir_.File("p" + std::to_string(i + 1) + ".wav");
    }
    std::vector<std::string> Args(bool inPlace) const {
        std::vector<std::string> args = {"divide", "long.wav", "-l",
                                         "1:00,1:00,1:00,1:00,1:00,1:00,1:00,1:00,1:00"};
        for (int i = 0; i < kPieces; ++i) {
            args.push_back(Piece(i, inPlace));
        }
        return args;
    }
    // Every piece made holds the start of its minute of the source, no more; returns how many
    // hold audio. In place the source must be whole: the cut comes after every other piece.
    int ExpectConsistent(bool inPlace, const std::string& err) {
        int written = 0;
        for (int i = inPlace ? 1 : 0; i < kPieces; ++i) {
            const std::string piece = Piece(i, inPlace);
            if (!FileExists(piece) || FileSize(piece) == 0) {
                continue;
            }
            ++written;
            const uint64_t frames = GetU32(ReadFile(piece), 40) / 4;
            EXPECT_LE(frames, 60u * kRate);
            ExpectPiece(piece, uint64_t(i) * 60 * kRate, frames);
            if (!err.empty()) {
                EXPECT_NE(std::string::npos, err.find(piece + "  ")) << err;
            }
        }
        if (inPlace) {
            EXPECT_EQ(original_, ReadFile(Long()));
        }
        return written;
    }

    Bytes original_;
};

struct StopCase {
    const char* name;
    int signal;  // sent while the job runs; 0: standard error is a pipe nobody reads
    bool inPlace;
};

void PrintTo(const StopCase& value, std::ostream* out) { *out << value.name; }

class CliStop : public CliLongDivide, public ::testing::WithParamInterface<StopCase> {};

// The command is frozen (SIGSTOP) once the first piece it writes holds audio and before the
// piece it writes last exists, so the signal reaches it while the divide runs, with most of the
// audio still to copy when it resumes. With standard error unread, the first draw of the bar
// meets the broken pipe.
TEST_P(CliStop, EndsTheJobAsCtrlCDoes) {
    const StopCase& param = GetParam();
    MakeSource();
    std::vector<std::string> args = Args(param.inPlace);
    args.push_back(param.signal == 0 ? "--progress" : "--no-progress");
    options_.closedStderr = param.signal == 0;
    const int pid = StartCommand(args, options_);
    bool running = true;
    if (param.signal != 0) {
        const std::string first = Piece(param.inPlace ? kPieces - 1 : 0, param.inPlace);
        const std::string last = Piece(param.inPlace ? 1 : kPieces - 1, param.inPlace);
        WaitFor([&] { return FileExists(first) && FileSize(first) > 44; });
        ASSERT_EQ(0, ::kill(pid, SIGSTOP));
        running = !FileExists(last);
        ASSERT_EQ(0, ::kill(pid, param.signal));
        ASSERT_EQ(0, ::kill(pid, SIGCONT));
    }
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(running) << "the divide had ended before it could be stopped";
    EXPECT_EQ(130, result.status) << result.err;
    if (param.signal != 0) {
        EXPECT_NE(std::string::npos, result.err.find("clipwerk: stopped; what was written:"))
            << result.err;
    }
    const int written = ExpectConsistent(param.inPlace, param.signal != 0 ? result.err : "");
    EXPECT_LT(written, param.inPlace ? kPieces - 1 : kPieces);
    if (param.signal != 0) {
        EXPECT_GE(written, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, CliStop,
                         ::testing::Values(StopCase{"Interrupt", SIGINT, false},
                                           StopCase{"HangUp", SIGHUP, false},
                                           StopCase{"HangUpInPlace", SIGHUP, true},
                                           StopCase{"UnreadStandardError", 0, false},
                                           StopCase{"UnreadStandardErrorInPlace", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started as nohup starts it, the command keeps ignoring a hang-up: the divide runs to its end.
TEST_F(CliLongDivide, AHangUpIgnoredFromTheStartStaysIgnored) {
    MakeSource();
    options_.hangUpIgnored = true;
    std::vector<std::string> args = Args(false);
    args.push_back("-q");
    const int pid = StartCommand(args, options_);
    WaitFor([&] { return FileExists(Piece(0, false)) && FileSize(Piece(0, false)) > 44; });
    ASSERT_EQ(0, ::kill(pid, SIGHUP));
    const CommandResult result = FinishCommand(pid, options_);
    EXPECT_EQ(0, result.status) << result.err;
    for (int i = 0; i < kPieces; ++i) {
        ExpectPiece(Piece(i, false), uint64_t(i) * 60 * kRate, 60 * kRate);
    }
}

// SIGTERM as soon as the command can catch it, with thousands of outputs to check and plan: the
// job never starts and no output is made.
TEST_F(Cli, StopBeforeTheJobWritesNothing) {
    Source();
    constexpr int kOutputs = 3000;
    std::string lengths = "1";
    for (int i = 2; i < kOutputs; ++i) {
        lengths += ",1";
    }
    std::vector<std::string> args = {"divide", "source.wav", "-l", lengths, "--no-progress"};
    for (int i = 0; i < kOutputs; ++i) {
        args.push_back("o" + std::to_string(i) + ".wav");
    }
    const auto start = std::chrono::steady_clock::now();
    const int pid = StartCommand(args, options_);
    ASSERT_TRUE(WaitFor([pid] { return CatchesSignal(pid, SIGTERM); }));
    ASSERT_EQ(0, ::kill(pid, SIGTERM));
    const CommandResult result = FinishCommand(pid, options_);
    RecordProperty(
        "seconds",
        std::to_string(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
    EXPECT_EQ(130, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("clipwerk: stopped before anything was written"))
        << result.err;
    for (int i = 0; i < kOutputs; ++i) {
        ASSERT_FALSE(FileExists(dir_.File("o" + std::to_string(i) + ".wav"))) << i;
    }
}

// Every run points TMPDIR at a fresh folder, which must be empty again however the run ended.
class CliTemporary : public CliLongDivide {
protected:
    CliTemporary() {
        std::filesystem::create_directory(tmp_);
        options_.env.push_back("TMPDIR=" + tmp_);
    }
    void ExpectNothingLeft() {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(tmp_)) {
            left.push_back(entry.path().string());
        }
        EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << left.front();
    }
    const std::string tmp_ = dir_.File("tmp");
};

TEST_F(CliTemporary, NothingLeftAfterADoneOrAFailedRun) {
    Source();
    CommandResult result = Run({"divide", "source.wav", "-l", "3000", "a.wav", "b.wav", "-q"});
    EXPECT_EQ(0, result.status) << result.err;
    ExpectNothingLeft();
    // The explanation needs the library's log lines, read back through the session's files.
    result = Run({"divide", "source.wav", "-l", "3000", "a.wav", "b.wav", "--floor", "4000000000",
                  "--verbose"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.err.find(": not enough free space: ")) << result.err;
    EXPECT_NE(std::string::npos,
              result.err.find("library: CClipwerk::InitMultiDivideWave() is failed by "
                              "HardDiskRemain shartage"))
        << result.err;
    ExpectNothingLeft();
    result = Run({"combine", "-o", "j.wav", "a.wav", "missing.wav"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.err.find("/missing.wav: no such file")) << result.err;
    ExpectNothingLeft();
}

TEST_F(CliTemporary, NothingLeftAfterAKillOrAStop) {
    MakeSource();
    for (const int signal : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(signal);
        const int pid = StartCommand(Args(false), options_);
        WaitFor([&] { return FileExists(Piece(0, false)) && FileSize(Piece(0, false)) > 44; });
        ASSERT_EQ(0, ::kill(pid, signal));
        const CommandResult result = FinishCommand(pid, options_);
        EXPECT_EQ(signal == SIGKILL ? 128 + SIGKILL : 130, result.status) << result.err;
        ExpectNothingLeft();
    }
}

}  // namespace
}  // namespace clipwerk::test
