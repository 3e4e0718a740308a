// The command on a terminal: its progress bar, redrawn in place with carriage returns, never
// reaches the terminal's last column (a line that wraps breaks the redraw), however narrow the
// window; on a standard error that is no terminal there is no bar; the quiet demo says nothing.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

// What the command wrote to the terminal that was its standard error, its standard output
// (a file) and its exit status.
struct TerminalRun {
    int status = -1;
    std::string terminal;
    std::string out;
    std::string failure;  // why the run could not be made
};

// The pieces of what went to the terminal between carriage returns and line ends: each is what
// one redraw left on the row.
std::vector<std::string> Redraws(const std::string& text) {
    std::vector<std::string> rows;
    std::string row;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!row.empty()) {
                rows.push_back(row);
            }
            row.clear();
        } else {
            row.push_back(c);
        }
    }
    if (!row.empty()) {
        rows.push_back(row);
    }
    return rows;
}

class Terminal : public Cli {
protected:
    // Runs the command with a new pseudo-terminal of `columns` columns as its standard error
    // (standard output to a file, standard input from /dev/null); `columns` 0 makes a terminal
    // that does not tell its width. `columnsVariable` is COLUMNS, or empty for none.
    TerminalRun RunOnTerminal(const std::vector<std::string>& args, unsigned short columns,
                              const std::string& columnsVariable) {
        TerminalRun run;
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            run.failure = std::string("no pseudo-terminal: ") + std::strerror(errno);
            return run;
        }
        const char* name = ::ptsname(master);
        const int terminal = name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        struct winsize window {};
        window.ws_row = 24;
        window.ws_col = columns;
        if (terminal < 0 || ::ioctl(terminal, TIOCSWINSZ, &window) != 0) {
            run.failure = std::string("no terminal side: ") + std::strerror(errno);
            ::close(master);
            return run;
        }
        CommandOptions options = options_;
        options.stderrFd = terminal;
        options.unset = {"COLUMNS"};
        if (!columnsVariable.empty()) {
            options.env.push_back("COLUMNS=" + columnsVariable);
        }
        const int pid = StartCommand(args, options);
        ::close(terminal);
        if (pid < 0) {
            run.failure = std::string("fork: ") + std::strerror(errno);
            ::close(master);
            return run;
        }
        // Read while it runs, so that it never waits on a full terminal; the read ends (EIO)
        // once the command has closed its side.
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) {
                run.terminal.append(buffer, static_cast<size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        ::close(master);
        const CommandResult result = FinishCommand(pid, options);
        run.status = result.status;
        run.out = result.out;
        return run;
    }

    // Three pieces of a 60-second source, so that the bar has a while to draw; no floor, so
    // that a full disk on the test machine's /tmp does not refuse it.
    std::vector<std::string> DivideArgs() {
        Source("long.wav", 60);
        return {"divide",      "long.wav", "--floor", "0",    "-l",
                "20000,20000", "a.wav",    "b.wav",   "c.wav"};
    }
};

struct WidthCase {
    const char* name;
    const char* command;  // divide, combine or demo
    unsigned short columns;
    const char* columnsVariable;
    size_t widest;  // the widest a row may be
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class BarWidth : public Terminal, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(BarWidth, NoRowOfTheBarReachesTheLastColumn) {
    const WidthCase& param = GetParam();
    std::vector<std::string> args = DivideArgs();
    const std::string command = param.command;
    if (command == "combine") {
        ASSERT_EQ(0, Run(args).status);
        args = {"combine", "--floor", "0", "-o", "joined.wav", "a.wav", "b.wav", "c.wav"};
    } else if (command == "demo") {
        options_.env.push_back("TMPDIR=" + dir_.path());
        args = {"demo", "--floor", "0"};
    }
    const TerminalRun run = RunOnTerminal(args, param.columns, param.columnsVariable);
    ASSERT_EQ("", run.failure);
    ASSERT_EQ(0, run.status) << run.terminal;
    const std::vector<std::string> rows = Redraws(run.terminal);
    ASSERT_FALSE(rows.empty()) << "no bar at all";
    bool finished = false;
    for (const std::string& row : rows) {
        EXPECT_LE(row.size(), param.widest) << "[" << row << "]";
        finished = finished || row.find("100%") != std::string::npos;
    }
    // The bar drew its last state at least.
    EXPECT_TRUE(finished) << run.terminal;
    EXPECT_EQ(std::string::npos, run.out.find('\r')) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Widths, BarWidth,
                         ::testing::Values(WidthCase{.name = "Divide40",
                                                     .command = "divide",
                                                     .columns = 40,
                                                     .columnsVariable = "",
                                                     .widest = 39},
                                           WidthCase{.name = "Divide24",
                                                     .command = "divide",
                                                     .columns = 24,
                                                     .columnsVariable = "",
                                                     .widest = 23},
                                           WidthCase{.name = "Divide12",
                                                     .command = "divide",
                                                     .columns = 12,
                                                     .columnsVariable = "",
                                                     .widest = 11},
                                           WidthCase{.name = "Combine40",
                                                     .command = "combine",
                                                     .columns = 40,
                                                     .columnsVariable = "",
                                                     .widest = 39},
                                           WidthCase{.name = "Demo40",
                                                     .command = "demo",
                                                     .columns = 40,
                                                     .columnsVariable = "",
                                                     .widest = 39},
                                           // The window's own width counts, not COLUMNS.
                                           WidthCase{.name = "WindowOverColumns",
                                                     .command = "divide",
                                                     .columns = 30,
                                                     .columnsVariable = "200",
                                                     .widest = 29},
                                           // A terminal that does not tell: COLUMNS, else 80.
                                           WidthCase{.name = "ColumnsVariable",
                                                     .command = "divide",
                                                     .columns = 0,
                                                     .columnsVariable = "33",
                                                     .widest = 32},
                                           WidthCase{.name = "Unknown",
                                                     .command = "divide",
                                                     .columns = 0,
                                                     .columnsVariable = "",
                                                     .widest = 79}),
                         [](const ::testing::TestParamInfo<WidthCase>& info) {
                             return info.param.name;
                         });

TEST_F(Terminal, AWideTerminalShowsTheWholeBar) {
    const TerminalRun run = RunOnTerminal(DivideArgs(), 120, "");
    ASSERT_EQ("", run.failure);
    ASSERT_EQ(0, run.status) << run.terminal;
    const std::vector<std::string> rows = Redraws(run.terminal);
    ASSERT_FALSE(rows.empty());
    const std::string& last = rows.back();
    EXPECT_NE(std::string::npos, last.find("divide [########################] 100%")) << last;
    EXPECT_NE(std::string::npos, last.find("3/3 files")) << last;
    for (const std::string& row : rows) {
        EXPECT_LE(row.size(), 119u) << row;
    }
}

TEST_F(Terminal, ANarrowTerminalLosesTheNoteBeforeTheBar) {
    // 50 columns leave no room for "  3/3 files" beside the whole bar: the note goes first,
    // then the bar narrows.
    const TerminalRun run = RunOnTerminal(DivideArgs(), 50, "");
    ASSERT_EQ("", run.failure);
    ASSERT_EQ(0, run.status) << run.terminal;
    const std::vector<std::string> rows = Redraws(run.terminal);
    ASSERT_FALSE(rows.empty());
    const std::string& last = rows.back();
    EXPECT_EQ(0u, last.rfind("divide [#", 0)) << last;
    EXPECT_NE(std::string::npos, last.find("] 100%")) << last;
    EXPECT_EQ(std::string::npos, last.find("files")) << last;
    EXPECT_EQ(std::string::npos, last.find(std::string(24, '#'))) << last;
}

TEST_F(Terminal, NoBarWhenStandardErrorIsAFile) {
    // Whatever width the environment claims.
    options_.env.push_back("COLUMNS=40");
    const std::vector<std::string> divide = DivideArgs();
    CommandResult result = Run(divide);
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    EXPECT_NE(std::string::npos, result.out.find("divided into 3 pieces")) << result.out;
    result = Run({"combine", "--floor", "0", "-o", "joined.wav", "a.wav", "b.wav", "c.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    EXPECT_EQ(std::string::npos, (result.out + result.err).find('\r'));
}

TEST_F(Terminal, TheQuietDemoSaysNothing) {
    options_.env.push_back("TMPDIR=" + dir_.path());
    const CommandResult result = Run({"demo", "-q"});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_EQ("", result.err);
    // On a terminal too: no steps, and no bar.
    const TerminalRun run = RunOnTerminal({"demo", "-q"}, 80, "");
    ASSERT_EQ("", run.failure);
    EXPECT_EQ(0, run.status) << run.terminal;
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.terminal);
    // Its folder is gone again.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find("clipwerk-demo"))
            << entry.path();
    }
}

}  // namespace
}  // namespace clipwerk::test
