// How -L and -T read their list. A stop ends the wait for a FIFO that no program writes or a
// pipe that stays open: the command ends as a stop before the job does and writes nothing. A
// list has bounds (16 MiB, 4 KiB a line): an endless one is refused, not read until memory runs
// out, and a bad line is shown cut, whole to its last byte shown (no NUL ends the message), with
// its control characters written out.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Whether the process has ended (a zombie, not yet waited for).
bool Ended(int pid) {
    const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

// Whether the process has `path` open.
bool HasOpen(int pid, const std::string& path) {
    std::error_code error;
    std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", error);
    for (; !error && fds != std::filesystem::directory_iterator(); fds.increment(error)) {
        if (std::filesystem::read_symlink(fds->path(), error) == path) {
            return true;
        }
    }
    return false;
}

struct StopCase {
    const char* name;
    int signal;
    const char* option;  // -L or -T
    bool standardInput;  // "-" from a pipe left open; else a FIFO that nobody opens to write
};

void PrintTo(const StopCase& value, std::ostream* out) { *out << value.name; }

class CliListStop : public Cli, public ::testing::WithParamInterface<StopCase> {};

// The command is seen waiting in the read (the FIFO open, or the pipe's first line taken) before
// the signal comes. A command that does not end at the stop is killed after two minutes.
TEST_P(CliListStop, EndsTheWaitForTheList) {
    const StopCase& param = GetParam();
    Source();
    const std::string fifo = dir_.File("list");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    int writer = -1;
    if (param.standardInput) {
        // Read and write, so that the command's open does not wait and the pipe stays open.
        writer = ::open(fifo.c_str(), O_RDWR);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(5, ::write(writer, "1000\n", 5));
        options_.stdinFile = fifo;
    }
    const int pid = StartCommand(
        {"divide", "source.wav", param.option, param.standardInput ? "-" : fifo, "a.wav", "b.wav"},
        options_);
    ASSERT_TRUE(WaitFor([pid] { return CatchesSignal(pid, SIGTERM); }));
    const bool waiting = WaitFor([&] {
        int unread = -1;
        return param.standardInput ? ::ioctl(writer, FIONREAD, &unread) == 0 && unread == 0
                                   : HasOpen(pid, fifo);
    });
    ASSERT_EQ(0, ::kill(pid, param.signal));
    const bool ended = waiting && WaitFor([pid] { return Ended(pid); });
    if (!ended) {
        ::kill(pid, SIGKILL);
    }
    const CommandResult result = FinishCommand(pid, options_);
    if (writer >= 0) {
        ::close(writer);
    }
    EXPECT_TRUE(waiting) << "the command was never seen reading the list";
    ASSERT_TRUE(ended) << "the stop did not end the reading of the list";
    EXPECT_EQ(130, result.status) << result.err;
    EXPECT_EQ("clipwerk: stopped before anything was written\n", result.err);
    EXPECT_FALSE(FileExists(dir_.File("a.wav")));
    EXPECT_FALSE(FileExists(dir_.File("b.wav")));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, CliListStop,
    ::testing::Values(StopCase{"InterruptOnAFifoWithoutWriter", SIGINT, "-L", false},
                      StopCase{"TerminateOnAFifoWithoutWriter", SIGTERM, "-T", false},
                      StopCase{"HangUpOnAFifoWithoutWriter", SIGHUP, "-L", false},
                      StopCase{"InterruptOnAnOpenPipe", SIGINT, "-T", true},
                      StopCase{"TerminateOnAnOpenPipe", SIGTERM, "-L", true},
                      StopCase{"HangUpOnAnOpenPipe", SIGHUP, "-L", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A list still comes whole from a FIFO whose writer comes later and from standard input.
TEST_F(Cli, ListsFromAFifoAndAPipeStillRead) {
    Source();
    const std::string fifo = dir_.File("list");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const int pid = StartCommand({"divide", "source.wav", "-L", fifo, "a.wav", "b.wav"}, options_);
    // A writer's open without waiting succeeds once the command has the FIFO open.
    int writer = -1;
    ASSERT_TRUE(WaitFor([&] {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
    }));
    ASSERT_EQ(6, ::write(writer, "# a\n3s", 6));
    ASSERT_EQ(0, ::close(writer));
    CommandResult result = FinishCommand(pid, options_);
    ASSERT_EQ(0, result.status) << result.err;
    ExpectPiece(dir_.File("a.wav"), 0, 3 * kRate);
    ExpectPiece(dir_.File("b.wav"), 3 * kRate, 7 * kRate);

    WriteText(dir_.File("times.txt"), "4s\n");
    options_.stdinFile = dir_.File("times.txt");
    result = Run({"divide", "source.wav", "-T", "-", "c.wav", "d.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    ExpectPiece(dir_.File("c.wav"), 0, 4 * kRate);
}

struct BoundCase {
    const char* name;
    std::string list;      // the file's text; empty: the list is /dev/zero
    std::string expected;  // the whole error line after "clipwerk: "
};

void PrintTo(const BoundCase& value, std::ostream* out) { *out << value.name; }

class CliListBounds : public Cli, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(CliListBounds, RefusesInOneShortLine) {
    const BoundCase& param = GetParam();
    Source();
    std::string list = "/dev/zero";
    if (!param.list.empty()) {
        list = dir_.File("list.txt");
        WriteText(list, param.list);
    }
    const CommandResult result = Run({"divide", "source.wav", "-L", list, "a.wav", "b.wav"});
    EXPECT_EQ(1, result.status) << result.err.substr(0, 300);
    // Compared only when short: a message that echoes a whole line must not flood the log.
    ASSERT_LT(result.err.size(), 1000u) << result.err.substr(0, 300);
    EXPECT_EQ("clipwerk: " + list + param.expected + "\n", result.err);
    EXPECT_FALSE(FileExists(dir_.File("a.wav")));
}

std::string Repeated(const std::string& text, size_t times) {
    std::string all;
    for (size_t i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// A NUL, a screen clear and a title change, on a line of its own.
constexpr char kHostile[] = "1000\n2\0zz\x1b[2J\x1b]0;t\x07\r\n";

const std::string kNoSpan =
    "' is no length or time: give milliseconds (3000), seconds (90.5s), frames (123456f) or a "
    "time (1:30.250; in CD frames 4:30.50cd)";

INSTANTIATE_TEST_SUITE_P(
    Lists, CliListBounds,
    ::testing::Values(
        BoundCase{"EndlessFile", "",
                  ", line 1: it is longer than 4 KiB, more than a line of a list or a sheet may "
                  "hold"},
        BoundCase{"SeventeenMegabytesOfLines", Repeated("1000\n", 17u << 18),
                  ": it is longer than 16 MiB, more than a list or a sheet may hold"},
        BoundCase{"FiftyMegabyteLine", "1000\n" + std::string(50u << 20, '7') + "\n",
                  ", line 2: it is longer than 4 KiB, more than a line of a list or a sheet may "
                  "hold"},
        BoundCase{"LongestLineShownCut", "1000\n" + std::string(4096, 'x'),
                  ", line 2: '" + std::string(64, 'x') + "..." + kNoSpan},
        BoundCase{"NulAndEscapesShown", std::string(kHostile, sizeof kHostile - 1),
                  ", line 2: '2\\x00zz\\x1B[2J\\x1B]0;t\\x07" + kNoSpan}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
