// The log relay: a message reaches the configured module unformatted, with its arguments; without
// a usable module it is dropped without a trace; the setting is read anew for every message.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "host/log_relay.h"
#include "platform/last_error.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

const std::string kKeyLine = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin]";

// The path goes between the quotes as it stands, without escaping, so it must not contain a double
// quote itself.
std::string ValueLine(const std::string& path) {
    return "\"QuorlinLogModulePath\"=\"" + path + "\"";
}

void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the whole text is in the file
    // before the next message is logged.
    std::ofstream(path, std::ios::trunc) << text;
}

bool IsLoaded(const std::string& path) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process, and that handle
    // counts as a reference. It has to be closed again, or the probe itself would keep the module
    // loaded.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// LogCapture supplies the registry file and the capture module's log; tests change the setting by
// rewriting that file between messages.
class LogRelay : public ::testing::Test {
protected:
    // Writes the registry text in place of the capture module's setting.
    void Configure(const std::string& text) const { WriteText(log_.registryPath(), text); }

    // Logs one message with the caller's last error set, and checks that it stays.
    void LogKeepingLastError() const {
        // An arbitrary value that must survive the call both when the message is delivered and
        // when it is dropped; the drop cases use this helper too.
        platform::SetLastError(4321);
        host::LogError("CClipwerk::InitMultiDivideWave() is failed by CreateFile() %d", 2);
        EXPECT_EQ(4321, platform::GetLastError());
    }

    TempDir dir_;
    LogCapture log_{dir_};
};

TEST_F(LogRelay, ConfiguredModuleReceivesTheFormatAndArguments) {
    LogKeepingLastError();
    // 4000000000 does not fit a signed 32-bit int and -7 is negative, so a mix-up of signedness or
    // argument order would show in the text.
    host::LogError("%s: %u %x 0x%08X %d", "name", 4000000000u, 0xabcu, 0x80004005u, -7);
    host::LogError("GetDriveInfo: get drive name failed");
    // "&d" is no conversion: the text stays as it is and the 5 goes unused.
    host::LogError("Invalid format &d", 5);
    // The raw formats show that the relay leaves the formatting to the module; the lines below
    // show that the arguments arrived with them.
    const std::vector<std::string> formats = {
        "CClipwerk::InitMultiDivideWave() is failed by CreateFile() %d", "%s: %u %x 0x%08X %d",
        "GetDriveInfo: get drive name failed", "Invalid format &d"};
    const std::vector<std::string> lines = {
        "CClipwerk::InitMultiDivideWave() is failed by CreateFile() 2",
        "name: 4000000000 abc 0x80004005 -7", "GetDriveInfo: get drive name failed",
        "Invalid format &d"};
    EXPECT_EQ(formats, log_.Formats());
    EXPECT_EQ(lines, log_.Lines());
    EXPECT_FALSE(IsLoaded(CaptureModulePath())) << "the module is released after each message";
}

TEST_F(LogRelay, GetLogModulePathReadsTheValueUpToItsEnd) {
    // A marker that success must replace completely and failure must leave alone.
    std::string path = "unchanged";
    ASSERT_TRUE(host::GetLogModulePath(&path));
    EXPECT_EQ(CaptureModulePath(), path);
    // The key is there but has no value under it.
    Configure(kKeyLine + "\n");
    path = "unchanged";
    EXPECT_FALSE(host::GetLogModulePath(&path));
    EXPECT_EQ("unchanged", path);
}

struct DropCase {
    const char* name;
    // A function and not a string, because the text may depend on the temporary folder, which
    // exists only once the test runs. It may also create files there. The results "remove" and
    // "folder" are commands to the test and are not written as registry text.
    std::function<std::string(const TempDir&)> registry;  // the registry text
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LogRelayDrops : public LogRelay, public ::testing::WithParamInterface<DropCase> {};

TEST_P(LogRelayDrops, MessageIsDroppedWithoutEffect) {
    const std::string text = GetParam().registry(dir_);
    if (text == "remove") {
        std::remove(log_.registryPath().c_str());
    } else if (text == "folder") {
        // The file has to go first, since mkdir fails on a path that exists.
        std::remove(log_.registryPath().c_str());
        ASSERT_EQ(0, ::mkdir(log_.registryPath().c_str(), 0700));
    } else {
        Configure(text);
    }
    LogKeepingLastError();
    host::LogError("no conversions at all");
    EXPECT_TRUE(log_.Lines().empty());
    // Stricter than having no lines: the capture log must not even have been created.
    EXPECT_FALSE(FileExists(log_.logPath()));
    // Holds only for the case that names libz, a real library that loads but lacks the log
    // function.
    if (text.find("libz") != std::string::npos) {
        EXPECT_FALSE(IsLoaded("libz.so.1")) << "a module without the export is released again";
    }
    ::rmdir(log_.registryPath().c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogRelayDrops,
    ::testing::Values(
        DropCase{"NoRegistryFile", [](const TempDir&) { return std::string("remove"); }},
        DropCase{"RegistryUnreadable", [](const TempDir&) { return std::string("folder"); }},
        DropCase{"NoKey",
                 [](const TempDir&) {
                     // The value is valid but sits under the parent key, where it must not be
                     // found.
                     return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation]\n" +
                            ValueLine(CaptureModulePath()) + "\n";
                 }},
        DropCase{"KeyUnderAnotherRoot",
                 [](const TempDir&) {
                     // The same path below another root must not count either.
                     return "[HKEY_CURRENT_USER\\SOFTWARE\\Brevane Corporation\\Quorlin]\n" +
                            ValueLine(CaptureModulePath()) + "\n";
                 }},
        DropCase{"NoValue",
                 [](const TempDir&) {
                     // This value name is a beginning of the right one, so a comparison by prefix
                     // would wrongly accept it.
                     return kKeyLine + "\n\"QuorlinLogModule\"=\"" + CaptureModulePath() + "\"\n";
                 }},
        DropCase{"EmptyPath",
                 [](const TempDir&) { return kKeyLine + "\n" + ValueLine("") + "\n"; }},
        DropCase{"MissingModule",
                 [](const TempDir& dir) {
                     // Nothing creates this file, so loading fails on a missing path.
                     return kKeyLine + "\n" + ValueLine(dir.File("missing.so")) + "\n";
                 }},
        DropCase{"NotALibrary",
                 [](const TempDir& dir) {
                     // Here the file exists, but its content is no shared library.
                     WriteText(dir.File("fake.so"), "not a library");
                     return kKeyLine + "\n" + ValueLine(dir.File("fake.so")) + "\n";
                 }},
        DropCase{"ModuleWithoutTheExport",
                 [](const TempDir&) { return kKeyLine + "\n" + ValueLine("libz.so.1") + "\n"; }}),
    [](const auto& info) { return info.param.name; });

TEST_F(LogRelay, RegistryChangeTakesEffectWithTheNextMessage) {
    const std::string quorlinLog = dir_.File("quorlin.log");
    ::setenv("QUORLIN_LOG_FILE", quorlinLog.c_str(), 1);
    const std::string capture = kKeyLine + "\n" + ValueLine(CaptureModulePath()) + "\n";
    host::LogError("first %d", 1);
    // Without a value the second message is dropped; it must not go to the module used for the
    // first.
    Configure(kKeyLine + "\n");
    host::LogError("second %d", 2);
    Configure(kKeyLine + "\n" + ValueLine(QuorlinLogModulePath()) + "\n");
    host::LogError("third %d", 3);
    Configure(capture);
    host::LogError("fourth %d", 4);
    ::unsetenv("QUORLIN_LOG_FILE");
    // First and fourth only: the second was dropped and the third went to the other module's file.
    EXPECT_EQ((std::vector<std::string>{"first 1", "fourth 4"}), log_.Lines());
    const std::vector<std::string> other = ReadLines(quorlinLog);
    ASSERT_EQ(1u, other.size());
    // The bracket ends the process and thread ids, so the match shows that the text starts right
    // after them.
    EXPECT_NE(std::string::npos, other[0].find("] third 3"));
}

TEST_F(LogRelay, EightThreadsLoseNoLineAndMixNone) {
    const std::string quorlinLog = dir_.File("quorlin.log");
    ::setenv("QUORLIN_LOG_FILE", quorlinLog.c_str(), 1);
    // Setting and environment are in place before the threads start, and the variable is removed
    // only after the join, because changing the environment while other threads read it is a data
    // race.
    Configure(kKeyLine + "\n" + ValueLine(QuorlinLogModulePath()) + "\n");
    constexpr int kThreads = 8;
    constexpr int kEach = 60;
    const std::string padding(200, 'x');  // long lines show any interleaving
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied because the loop changes it; the padding can be shared, as
        // it outlives the joined threads.
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kEach; ++i) {
                host::LogError("thread %d line %d %s end", t, i, padding.c_str());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ::unsetenv("QUORLIN_LOG_FILE");
    // Captures thread and line number. Exactly 200 x's followed by "end" must match, so a line cut
    // or mixed with another fails.
    const std::regex shape(R"(\S+ \S+ \[\d+:\d+\] thread (\d) line (\d+) x{200} end)");
    std::set<std::pair<int, int>> seen;
    const std::vector<std::string> lines = ReadLines(quorlinLog);
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        // The insertion fails for a pair already seen, which exposes a line written twice.
        EXPECT_TRUE(seen.emplace(std::stoi(match[1]), std::stoi(match[2])).second) << line;
    }
    // 8 threads with 60 messages each make 480 lines. The same number of distinct pairs shows that
    // none is missing.
    EXPECT_EQ(static_cast<size_t>(kThreads * kEach), lines.size());
    EXPECT_EQ(static_cast<size_t>(kThreads * kEach), seen.size());
}

}  // namespace
}  // namespace clipwerk::test
