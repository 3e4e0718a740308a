// The folder, the user's own registry file and the source that the command's tests share, and
// the check that a file holds a range of the source as sox and Python's wave module read it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {

constexpr uint32_t kRate = 44100;

class Cli : public ::testing::Test {
protected:
    Cli() {
        options_.workDir = dir_.path();
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
        // A registry of the user's own that the command must leave alone.
        registry_ = dir_.File("user.reg");
        WriteFile(registry_, Bytes{'\n'});
        options_.env = {"CLIPWERK_REGISTRY=" + registry_};
    }
    // A 16-bit stereo source (10 seconds unless told) with audio that differs at every byte.
    std::string Source(const std::string& name = "source.wav", uint32_t seconds = 10) {
        audio_ = PatternAudio(size_t{kRate} * 4 * seconds);
        WriteFile(dir_.File(name), CanonicalWave(PcmFormat::Stereo44k(), audio_));
        return dir_.File(name);
    }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }
    // The file holds frames [first, first + count) of the source, as sox and Python read it.
    void ExpectPiece(const std::string& path, uint64_t first, uint64_t count) {
        SCOPED_TRACE(path);
        const SoxView sox = ReadWithSox(path);
        ASSERT_TRUE(sox.ok);
        EXPECT_EQ(2, sox.channels);
        EXPECT_EQ(int(kRate), sox.rate);
        EXPECT_EQ(16, sox.bits);
        EXPECT_EQ(static_cast<long long>(count), sox.frames);
        const IndependentRead read = ReadIndependently(path);
        ASSERT_TRUE(read.ok) << read.error;
        ASSERT_EQ(count * 4, read.audio.size());
        EXPECT_TRUE(std::equal(read.audio.begin(), read.audio.end(), audio_.begin() + first * 4));
    }
    // Polls `ready` every 200 µs for up to two minutes; false when it never held.
    static bool WaitFor(const std::function<bool()>& ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // Freezes a started command: SIGSTOP, then a wait until every thread of it has stopped, so
    // that what the test looks at or changes next happens while nothing of it runs.
    static bool Freeze(int pid) {
        return ::kill(pid, SIGSTOP) == 0 && WaitFor([pid] { return AllThreadsStopped(pid); });
    }
    // Lets a frozen command go on and sends it `signal` at once, as Ctrl-C reaches a running
    // command.
    static void ResumeWith(int pid, int signal) {
        ASSERT_EQ(0, ::kill(pid, SIGCONT));
        ASSERT_EQ(0, ::kill(pid, signal));
    }

    TempDir dir_;
    CommandOptions options_;
    std::string registry_;
    Bytes audio_;
};

}  // namespace clipwerk::test
