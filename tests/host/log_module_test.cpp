// The project's log module: one line per message with time, process and thread id, then the
// formatted text, appended to $QUORLIN_LOG_FILE or written to standard error.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <ctime>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using LogExport = void (*)(const char* format, va_list args);

// A file that cannot be opened gives an empty vector, so callers check the line count before they
// index.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The local time as the module writes it, to the second.
// Read from the clock the module reads: time() follows a coarser clock that can still show the
// previous second when the module's line already shows the next.
std::string Now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    // Fields run from year to second at fixed width, so comparing two such strings as text also
    // compares the times.
    char text[32];
    ::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The kernel's number for the calling thread, which is what the log line carries; std::thread::id
// would not compare with it.
long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// Loads the module directly, without the relay, and points it at a file in the test's own folder.
// That file does not exist until a message is written, so tests can take its absence as proof that
// nothing was logged.
class LogModule : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = ::dlopen(QuorlinLogModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle_) << ::dlerror();
        log_ = reinterpret_cast<LogExport>(::dlsym(handle_, "vquorlinlog"));
        ASSERT_NE(nullptr, log_);
        ::setenv("QUORLIN_LOG_FILE", file_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QUORLIN_LOG_FILE");
        // TearDown also runs after a failed assertion in SetUp, when the handle may still be null.
        if (handle_ != nullptr) {
            ::dlclose(handle_);
        }
    }

    // The export takes a va_list, so this wrapper turns ordinary variadic arguments into one.
    void Log(const char* format, ...) const {
        va_list args;
        va_start(args, format);
        log_(format, args);
        va_end(args);
    }

    TempDir dir_;
    // Built from dir_, so it must stay declared after it.
    const std::string file_ = dir_.File("quorlin.log");
    void* handle_ = nullptr;
    LogExport log_ = nullptr;
};

// Groups: time to the second, process id, thread id, text. The milliseconds stay outside the first
// group so that it has the same form as Now().
const std::regex kLine(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.\d{3} \[(\d+):(\d+)\] (.*))");

TEST_F(LogModule, LineHoldsTimeProcessThreadAndFormattedText) {
    const std::string before = Now();
    Log("CClipwerk::DoMultiDivide() is failed by %s %d 0x%08X", "WriteFile()", 28, 0x80004005u);
    long otherThread = 0;
    // Joined at once, so the second line is certain to follow the first and otherThread is set
    // before it is read.
    std::thread([&] {
        otherThread = ThreadId();
        Log("from another thread");
    }).join();
    const std::string after = Now();

    const std::vector<std::string> lines = ReadLines(file_);
    ASSERT_EQ(2u, lines.size());
    const std::vector<std::pair<long, std::string>> expected = {
        {ThreadId(), "CClipwerk::DoMultiDivide() is failed by WriteFile() 28 0x80004005"},
        {otherThread, "from another thread"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, kLine)) << lines[i];
        // The line's time must lie between the two readings; equal strings are normal, since all
        // three usually fall within one second.
        EXPECT_LE(before, match[1].str());
        EXPECT_GE(after, match[1].str());
        EXPECT_EQ(std::to_string(::getpid()), match[2].str());
        EXPECT_EQ(std::to_string(expected[i].first), match[3].str());
        EXPECT_EQ(expected[i].second, match[4].str());
    }
}

TEST_F(LogModule, AppendsOneLinePerMessageAndPassesOddTextUnchanged) {
    // A line already present shows that the module appends and does not truncate.
    std::ofstream(file_) << "earlier line\n";
    Log("InvalidChannel &d", 3);
    // Each line break character becomes one space: "\n" gives one, "\r\n" gives two, hence the
    // double space expected below.
    Log("two\nlines\r\nin one");
    // A percent sign that arrives through an argument must not be taken for a conversion.
    Log("%s", "100% sure");
    Log("");
    const std::vector<std::string> lines = ReadLines(file_);
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("earlier line", lines[0]);
    const std::vector<std::string> texts = {"InvalidChannel &d", "two lines  in one", "100% sure",
                                            ""};
    for (size_t i = 0; i < texts.size(); ++i) {
        std::smatch match;
        // Index i + 1 skips the earlier line, which has no time or ids to match.
        ASSERT_TRUE(std::regex_match(lines[i + 1], match, kLine)) << lines[i + 1];
        EXPECT_EQ(texts[i], match[4].str());
    }
}

TEST_F(LogModule, WritesToStandardErrorWithoutALogFile) {
    // An unset variable and an empty one must behave alike.
    for (const bool unset : {true, false}) {
        if (unset) {
            ::unsetenv("QUORLIN_LOG_FILE");
        } else {
            ::setenv("QUORLIN_LOG_FILE", "", 1);
        }
        const std::string captured = dir_.File(unset ? "stderr-unset" : "stderr-empty");
        const int target = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(target, 0);
        // Keeps the real standard error, which is put back right after the one message so that the
        // capture holds nothing else.
        const int saved = ::dup(STDERR_FILENO);
        ASSERT_GE(saved, 0);
        ASSERT_EQ(STDERR_FILENO, ::dup2(target, STDERR_FILENO));
        Log("to the console %d", 42);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(target);
        const std::vector<std::string> lines = ReadLines(captured);
        ASSERT_EQ(1u, lines.size());
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
        EXPECT_EQ("to the console 42", match[4].str());
    }
    EXPECT_FALSE(FileExists(file_));
}

TEST_F(LogModule, UnusableLogFileOrNullFormatIsHarmless) {
    ::setenv("QUORLIN_LOG_FILE", dir_.path().c_str(), 1);  // a folder
    Log("nowhere to go");
    ::setenv("QUORLIN_LOG_FILE", file_.c_str(), 1);
    // The variable names a usable file again, so the missing file below is due to the null format
    // alone.
    Log(nullptr);
    EXPECT_FALSE(FileExists(file_));
    Log("still working");
    // A count of one also shows that neither earlier message was held back and written late.
    EXPECT_EQ(1u, ReadLines(file_).size());
}

}  // namespace
}  // namespace clipwerk::test
