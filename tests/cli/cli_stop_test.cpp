// How the command ends when something asks it to stop or kills it. Ctrl-C, a hang-up and a
// standard error that nobody reads all stop the job the same way: exit status 130, the pieces
// finished read right with sox and Python's wave module, an in-place source stays whole. A
// hang-up ignored from the start (nohup) stays ignored. A stop during the preparation writes
// nothing. A piece left holding no audio, since the stop came first, is removed. A stopped in-place
// combine says what its first input holds and how to go back. Whatever ends the command, SIGKILL
// included, it leaves nothing behind in the temporary folder.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/riff_chunks.h"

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
    bool blockedAtStart = false;  // the launcher left the signal blocked
};

void PrintTo(const StopCase& value, std::ostream* out) { *out << value.name; }

class CliStop : public CliLongDivide, public ::testing::WithParamInterface<StopCase> {};

// The command is frozen (SIGSTOP, until every thread of it is stopped) once the first piece it
// writes holds audio, and the test sees that the piece it writes last does not exist yet. It
// goes on and gets the signal at once, with at least a piece still to copy: the signal reaches
// it while the divide runs, as Ctrl-C reaches a running command. With standard error unread, the
// first draw of the bar meets the broken pipe. A signal the launcher left blocked is caught all
// the same.
TEST_P(CliStop, EndsTheJobAsCtrlCDoes) {
    const StopCase& param = GetParam();
    MakeSource();
    std::vector<std::string> args = Args(param.inPlace);
    args.push_back(param.signal == 0 ? "--progress" : "--no-progress");
    options_.closedStderr = param.signal == 0;
    if (param.blockedAtStart) {
        options_.blocked = {param.signal};
    }
    const int pid = StartCommand(args, options_);
    bool running = true;
    if (param.signal != 0) {
        const std::string first = Piece(param.inPlace ? kPieces - 1 : 0, param.inPlace);
        const std::string last = Piece(param.inPlace ? 1 : kPieces - 1, param.inPlace);
        ASSERT_TRUE(WaitFor([&] { return FileExists(first) && FileSize(first) > 44; }));
        ASSERT_TRUE(CatchesSignal(pid, param.signal));
        ASSERT_TRUE(Freeze(pid));
        running = !FileExists(last);
        ResumeWith(pid, param.signal);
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
                                           StopCase{"HangUpBlockedAtStart", SIGHUP, false, true},
                                           StopCase{"InterruptBlockedAtStart", SIGINT, true, true},
                                           StopCase{"UnreadStandardError", 0, false},
                                           StopCase{"UnreadStandardErrorInPlace", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C while a divide makes 2000 pieces of 880 frames (20 ms, cut down to whole blocks). The
// library makes each piece before it looks for a stop, so the stop mostly meets a piece with
// nothing in it yet: the command removes such a piece and says so. Every output left holds its part
// of the source and is listed; in place (the pieces from the last to the second) the source stays
// whole.
class CliStopManyPieces : public Cli, public ::testing::WithParamInterface<bool> {};

TEST_P(CliStopManyPieces, LeavesNoEmptyPieceBehind) {
    const bool inPlace = GetParam();
    constexpr int kMany = 2000;
    constexpr uint64_t kPieceFrames = 880;  // a length the library cuts exactly
    const std::string source = Source("long.wav", 40);
    const Bytes original = ReadFile(source);
    std::string lengths = "880f";
    for (int i = 2; i < kMany; ++i) {
        lengths += ",880f";
    }
    std::vector<std::string> names;
    for (int i = 0; i < kMany; ++i) {
        names.push_back(inPlace && i == 0 ? source
                                          : dir_.File("p" + std::to_string(i + 1) + ".wav"));
    }
    std::vector<std::string> args = {"divide", "long.wav", "-l", lengths, "--no-progress"};
    args.insert(args.end(), names.begin(), names.end());
    const int pid = StartCommand(args, options_);
    WaitFor([&] { return FileExists(names[inPlace ? kMany - 2 : 1]); });
    ASSERT_TRUE(Freeze(pid));
    const bool running = !FileExists(names[inPlace ? 1 : kMany - 1]);
    ResumeWith(pid, SIGINT);
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(running) << "the divide had ended before it could be stopped";
    EXPECT_EQ(130, result.status) << result.err;
    // The first line does not promise a finished file that the list then shows cut short.
    EXPECT_EQ(0u, result.err.find("clipwerk: stopping; the file being written ends where the stop "
                                  "reaches it\n"))
        << result.err;
    EXPECT_EQ(std::string::npos, result.err.find("finished first")) << result.err;

    // The outputs left are the first the job made, each holding audio, and listed.
    std::vector<int> left;
    for (int i = inPlace ? 1 : 0; i < kMany; ++i) {
        if (!FileExists(names[i])) {
            continue;
        }
        left.push_back(i);
        const Bytes piece = ReadFile(names[i]);
        ASSERT_GE(piece.size(), 44u) << names[i];
        const uint64_t frames = GetU32(piece, 40) / 4;
        ASSERT_GT(frames, 0u) << names[i] << " holds no audio";
        // The last piece takes the rest of the source.
        ASSERT_LE(frames, i + 1 < kMany ? kPieceFrames : 40 * kRate - (kMany - 1) * kPieceFrames)
            << names[i];
        ASSERT_EQ(44 + frames * 4, piece.size()) << names[i];
        EXPECT_TRUE(
            std::equal(piece.begin() + 44, piece.end(), audio_.begin() + i * kPieceFrames * 4))
            << names[i];
        EXPECT_NE(std::string::npos, result.err.find("\n  " + names[i] + "  ")) << names[i];
    }
    ASSERT_FALSE(left.empty()) << result.err;
    for (size_t k = 1; k < left.size(); ++k) {
        ASSERT_EQ(left[k - 1] + 1, left[k]) << "an output is missing between two that are left";
    }
    ASSERT_EQ(inPlace ? kMany - 1 : 0, inPlace ? left.back() : left.front());
    // The piece the stop came in, as sox and Python's wave read it.
    const int last = inPlace ? left.front() : left.back();
    ExpectPiece(names[last], uint64_t(last) * kPieceFrames, GetU32(ReadFile(names[last]), 40) / 4);
    // A removed piece is one that the job created, named as removed, and gone: the piece the
    // stop met right after making it, and one whose copy it cut before any audio was written.
    const std::string removed = "  removed: the stop came before any of its audio was written\n";
    int removedCount = 0;
    for (size_t at = result.err.find(removed); at != std::string::npos;
         at = result.err.find(removed, at + 1)) {
        const size_t start = result.err.rfind("\n  ", at) + 3;
        const std::string name = result.err.substr(start, at - start);
        EXPECT_NE(names.end(), std::find(names.begin() + 1, names.end(), name)) << name;
        EXPECT_FALSE(FileExists(name)) << name;
        ++removedCount;
    }
    // The piece the stop met right after making it is removed by the library itself: the
    // command finds it not made.
    const std::string notMade = "  not made\n";
    for (size_t at = result.err.find(notMade); at != std::string::npos;
         at = result.err.find(notMade, at + 1)) {
        const size_t start = result.err.rfind("\n  ", at) + 3;
        EXPECT_FALSE(FileExists(result.err.substr(start, at - start)));
        ++removedCount;
    }
    // Far from the end, the stop always meets a piece that holds nothing yet.
    EXPECT_GE(removedCount, 1) << result.err;
    RecordProperty("removed", removedCount);
    if (inPlace) {
        EXPECT_EQ(original, ReadFile(source));
        EXPECT_NE(std::string::npos, result.err.find("\n  " + source + "  unchanged, not cut\n"))
            << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Divides, CliStopManyPieces, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InPlace" : "Ordinary"; });

// 220500 as 220,500.
std::string Grouped(uint64_t number) {
    std::string digits = std::to_string(number);
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

struct GoBackCase {
    const char* name;
    uint64_t frames;       // of the first input
    const char* duration;  // of the first input, as the command prints it
};

void PrintTo(const GoBackCase& value, std::ostream* out) { *out << value.name; }

class CliStoppedCombine : public Cli, public ::testing::WithParamInterface<GoBackCase> {};

// A stopped in-place combine keeps what it appended. The command says what the first input now
// holds, to the frame, and how to go back: the divide it names gives back the first input's
// bytes and the appended audio in a file of its own, named beside it as no file is yet. Where no
// divide can cut exactly at the old end (the library cuts at whole blocks of 4 frames, from
// lengths in ms), it says so instead.
TEST_P(CliStoppedCombine, SaysWhatTheFirstInputHoldsAndHowToGoBack) {
    const GoBackCase& param = GetParam();
    const Bytes own = PatternAudio(param.frames * 4, 1);
    const Bytes second = PatternAudio(size_t{kRate} * 4 * 600, 2);
    const std::string first = dir_.File("a.wav");
    WriteFile(first, CanonicalWave(PcmFormat::Stereo44k(), own));
    WriteFile(dir_.File("b.wav"), CanonicalWave(PcmFormat::Stereo44k(), second));
    const Bytes original = ReadFile(first);
    const Bytes mine = {'k', 'e', 'e', 'p', '\n'};
    WriteFile(dir_.File("a-appended.wav"), mine);
    const int pid =
        StartCommand({"combine", "-o", "a.wav", "a.wav", "b.wav", "--no-progress"}, options_);
    WaitFor([&] { return FileSize(first) > original.size(); });
    ASSERT_TRUE(Freeze(pid));
    const bool appending = FileSize(first) < original.size() + second.size();
    ResumeWith(pid, SIGINT);
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(appending) << "the second input was appended whole before the freeze";
    EXPECT_EQ(130, result.status) << result.err;

    const IndependentRead now = ReadIndependently(first);
    ASSERT_TRUE(now.ok) << now.error;
    ASSERT_GT(now.frames, param.frames);
    const uint64_t appended = now.frames - param.frames;
    EXPECT_TRUE(std::equal(own.begin(), own.end(), now.audio.begin()));
    EXPECT_TRUE(std::equal(now.audio.begin() + own.size(), now.audio.end(), second.begin()));
    EXPECT_NE(std::string::npos,
              result.err.find("clipwerk: stopped; " + first + " now holds its own " +
                              param.duration + " (" + Grouped(param.frames) + " frames) and "))
        << result.err;
    EXPECT_NE(std::string::npos,
              result.err.find(" (" + Grouped(appended) +
                              " frames) appended before the stop; its header counts them all\n"))
        << result.err;
    const std::string rest = dir_.File("a-appended-2.wav");
    const std::string hint =
        "  to go back, cut the appended audio off again into a file of its "
        "own: clipwerk divide " +
        first + " -l " + std::to_string(param.frames) + "f " + first + " " + rest + "\n";
    ASSERT_NE(std::string::npos, result.err.find(hint)) << result.err;
    const CommandResult back =
        Run({"divide", first, "-l", std::to_string(param.frames) + "f", first, rest});
    ASSERT_EQ(0, back.status) << back.err;
    EXPECT_EQ(original, ReadFile(first));
    EXPECT_EQ(mine, ReadFile(dir_.File("a-appended.wav")));
    audio_ = second;
    ExpectPiece(rest, 0, appended);
}

INSTANTIATE_TEST_SUITE_P(FirstInputs, CliStoppedCombine,
                         ::testing::Values(GoBackCase{"OfWholeBlocks", 5 * kRate, "5.000 s"},
                                           GoBackCase{"OffAnyWholeMillisecond", 5 * kRate + 3,
                                                      "5.00006 s"}),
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

struct LateStopCase {
    const char* name;
    bool divide;
    bool inPlace;  // a combine appended to its first input
};

void PrintTo(const LateStopCase& value, std::ostream* out) { *out << value.name; }

class CliLateStop : public Cli, public ::testing::WithParamInterface<LateStopCase> {
protected:
    // Whether the main thread waits in a write to standard error.
    static bool WritesStandardError(int pid) {
        const Bytes call = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
        return std::string(call.begin(), call.end()).rfind("1 0x2 ", 0) == 0;
    }
    // The 32-bit field at `offset` of a file, read alone.
    static uint32_t FieldAt(const std::string& path, off_t offset) {
        uint8_t bytes[4] = {};
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool read = fd >= 0 && ::pread(fd, bytes, 4, offset) == 4;
        if (fd >= 0) {
            ::close(fd);
        }
        return read ? uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24
                    : 0;
    }
    // Whether the file holds `audio` bytes behind its header and its data and RIFF sizes count
    // them: the header is the one the job writes, canonical or the frame-exact interface's own.
    static bool HoldsAllCounted(const std::string& path, uint64_t audio) {
        const RiffChunks chunks = ReadRiffChunks(path);
        const RiffChunk* data = chunks.Find("data");
        const uint64_t size = FileSize(path);
        return data != nullptr && data->size == audio && size == data->body() + audio &&
               FieldAt(path, 4) == size - 8;
    }
    // Starts the command with a standard error that is a full pipe: its first write waits.
    int StartBlocked(const std::vector<std::string>& args) {
        int ends[2];
        EXPECT_EQ(0, ::pipe(ends));
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string filler(4096, '.');
        while (::write(ends[1], filler.data(), filler.size()) > 0) {
        }
        ::fcntl(ends[1], F_SETFL, 0);
        options_.stderrFd = ends[1];
        const int pid = StartCommand(args, options_);
        ::close(ends[1]);
        options_.stderrFd = -1;
        reader_ = ends[0];
        return pid;
    }
    // Reads the pipe to its end, then waits for the command; what it wrote there, filler gone.
    CommandResult Finish(int pid) {
        std::string err;
        char buffer[65536];
        for (ssize_t got; (got = ::read(reader_, buffer, sizeof buffer)) > 0;) {
            err.append(buffer, static_cast<size_t>(got));
        }
        ::close(reader_);
        CommandResult result = FinishCommand(pid, options_);
        result.err = err.substr(std::min(err.size(), err.find_first_not_of('.')));
        return result;
    }
    int reader_ = -1;
};

// The command's standard error is a full pipe: its first draw of the progress bar waits there
// while the job runs on, and the signal comes once the job has written everything, its header's
// last field included (nothing after that looks for a stop). Then the pipe is read: the command
// says the job is done, exit 0.
TEST_P(CliLateStop, AStopAfterTheEndIsNoStop) {
    const LateStopCase& param = GetParam();
    const Bytes first = PatternAudio(size_t{kRate} * 4 * 120, 1);
    const Bytes second = PatternAudio(size_t{kRate} * 4 * 120, 2);
    WriteFile(dir_.File("a.wav"), CanonicalWave(PcmFormat::Stereo44k(), first));
    WriteFile(dir_.File("b.wav"), CanonicalWave(PcmFormat::Stereo44k(), second));
    const std::string output = dir_.File(param.divide    ? "p2.wav"
                                         : param.inPlace ? "a.wav"
                                                         : "o.wav");
    const uint64_t audio = param.divide ? first.size() / 2 : first.size() + second.size();
    std::vector<std::string> args = {"combine", "-o", output, "a.wav", "b.wav", "--progress"};
    if (param.divide) {
        args = {"divide", "a.wav", "-l", "60000", "p1.wav", output, "--progress"};
    }
    const int pid = StartBlocked(args);
    const bool ended = WaitFor([&] {
        return FileExists(output) && HoldsAllCounted(output, audio) && WritesStandardError(pid);
    });
    ASSERT_EQ(0, ::kill(pid, SIGINT));
    const CommandResult result = Finish(pid);
    ASSERT_TRUE(ended) << "the job was not seen ended while the command waited";
    EXPECT_EQ(0, result.status) << result.err;
    // The job may still be putting its file on storage when the signal comes ("stopping"): it
    // has nothing left to stop, and is not reported stopped.
    EXPECT_EQ(std::string::npos, result.err.find("clipwerk: stopped")) << result.err;
    EXPECT_NE(std::string::npos,
              result.out.find(param.divide ? "divided into 2 pieces" : "2 files combined"))
        << result.out;
}

INSTANTIATE_TEST_SUITE_P(Jobs, CliLateStop,
                         ::testing::Values(LateStopCase{"Combine", false, false},
                                           LateStopCase{"CombineInPlace", false, true},
                                           LateStopCase{"Divide", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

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
                  "-f", "--verbose"});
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
