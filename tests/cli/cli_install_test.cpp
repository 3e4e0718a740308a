// `cmake --install` into a temporary prefix gives a usable command, manual page, and a library
// that a program builds against both through find_package(Clipwerk) and through pkg-config.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// Runs a shell command; its exit status, and what it wrote to stdout and stderr in `*output`.
int Shell(const std::string& command, std::string* output) {
    // Lines are appended below, so a string reused from an earlier call must start empty.
    output->clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        // No exit status is negative, so a shell that could not start can't pass for a command
        // that ended with 0 or 1.
        return -1;
    }
    char buffer[512];
    // A line over 511 characters arrives in several parts, which the appending joins again.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        *output += buffer;
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The quotes keep spaces and `$` from the shell; the text itself must hold no single quote.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// One installation serves the whole suite, so tests must leave the prefix as they found it; what a
// test writes goes to `work_`, which is new for each test.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new TempDir();
        std::string output;
        ASSERT_EQ(0, Shell("cmake --install " + Quote(CLIPWERK_BINARY_DIR) + " --prefix " +
                               Quote(prefix_->path()),
                           &output))
            << output;
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    static std::string Prefix() { return prefix_->path(); }
    // Consumers get these flags for compiling and for linking, since a library built with a
    // sanitizer needs its runtime in the program too.
    static std::string Flags() { return CLIPWERK_SANITIZE_FLAGS; }

    static TempDir* prefix_;
    TempDir work_;
};

TempDir* Installed::prefix_ = nullptr;

// Both ways of building the consumer are held to this same line.
const char kExpected[] = "floor 50, idle 1, progress 100\n";

TEST_F(Installed, CommandAndManualPageAreInPlace) {
    std::string output;
    EXPECT_EQ(0, Shell(Quote(Prefix() + "/bin/clipwerk") + " --version", &output)) << output;
    EXPECT_EQ("clipwerk " CLIPWERK_PROJECT_VERSION "\n", output);
    EXPECT_TRUE(FileExists(Prefix() + "/share/man/man1/clipwerk.1"));
    // The completion is installed where bash-completion looks, and offers the subcommands.
    const std::string completion = Prefix() + "/share/bash-completion/completions/clipwerk";
    EXPECT_TRUE(FileExists(completion));
    // The path travels in CW because the script is already inside single quotes. Setting
    // COMP_WORDS and COMP_CWORD by hand stands in for pressing Tab after `clipwerk di`: word 1 is
    // `di`, and `divide` must be the only match.
    EXPECT_EQ(0, Shell("CW=" + Quote(completion) +
                           " bash -c 'source \"$CW\" && COMP_WORDS=(clipwerk di) && "
                           "COMP_CWORD=1 && _clipwerk && echo \"${COMPREPLY[*]}\"'",
                       &output))
        << output;
    EXPECT_EQ("divide\n", output);
    // The status here is that of `cat`, so a failing `man` shows only in the text check that
    // follows.
    EXPECT_EQ(
        0, Shell("man -l " + Quote(Prefix() + "/share/man/man1/clipwerk.1") + " | cat", &output));
    EXPECT_NE(std::string::npos, output.find("cut and join 16-bit PCM WAVE files")) << output;
    // The installed command finds the installed log module: its errors need no set-up.
    const std::string source = work_.File("bad.wav");
    WriteFile(source, Bytes(100, 'x'));
    // The variable is unset so that a value in the tester's environment can't help the command
    // find the module.
    EXPECT_EQ(1,
              Shell("env -u CLIPWERK_REGISTRY " + Quote(Prefix() + "/bin/clipwerk") + " divide " +
                        Quote(source) + " -l 1 " + Quote(work_.File("o.wav")) + " --verbose",
                    &output));
    EXPECT_NE(std::string::npos, output.find("bad.wav: not a WAVE file")) << output;
    EXPECT_NE(std::string::npos, output.find("library: CClipwerk::CheckWaveFormat() is failed by "
                                             "NotFound RIFF"))
        << output;
}

TEST_F(Installed, FindPackageGivesTheImportedTarget) {
    std::string output;
    const std::string build = work_.File("build");
    ASSERT_EQ(0, Shell("cmake -S " + Quote(CLIPWERK_SOURCE_DIR "/tests/cli/consumer") + " -B " +
                           Quote(build) + " -DCMAKE_PREFIX_PATH=" + Quote(Prefix()) +
                           " -DCMAKE_CXX_FLAGS=" + Quote(Flags()) + " -DCMAKE_EXE_LINKER_FLAGS=" +
                           Quote(Flags()) + " && cmake --build " + Quote(build),
                       &output))
        << output;
    ASSERT_EQ(0, Shell(Quote(build + "/consumer"), &output)) << output;
    EXPECT_EQ(kExpected, output);
}

TEST_F(Installed, PkgConfigGivesFlagsAndLibraries) {
    std::string output;
    const std::string program = work_.File("consumer");
    if (Shell("command -v pkg-config", &output) != 0) {
        GTEST_SKIP() << "pkg-config is not installed";
    }
    const std::string pkg = "PKG_CONFIG_PATH=" + Quote(Prefix() + "/lib/pkgconfig") +
                            " pkg-config --cflags --libs clipwerk";
    // Run alone first: inside `$(...)` a failure of pkg-config would not reach the status of the
    // compiler's command.
    ASSERT_EQ(0, Shell(pkg, &output)) << output;
    // The substitution stays unquoted so that it splits into separate flags, and follows the
    // source because a linker may drop libraries named before the code that uses them. The rpath
    // lets the program find a shared library in the prefix when it runs.
    ASSERT_EQ(0,
              Shell("c++ -std=c++20 " + Flags() + " " +
                        Quote(CLIPWERK_SOURCE_DIR "/tests/cli/consumer/main.cpp") + " -o " +
                        Quote(program) + " $(" + pkg + ") -Wl,-rpath," + Quote(Prefix() + "/lib"),
                    &output))
        << output;
    ASSERT_EQ(0, Shell(Quote(program), &output)) << output;
    EXPECT_EQ(kExpected, output);
}

}  // namespace
}  // namespace clipwerk::test
