// A combine holds its inputs from its plan to its end: while it copies the input before one,
// two other clipwerk commands that would cut that input in place or extend it are refused as
// busy, and the combine writes exactly the audio it was planned with. sox and Python's wave
// module read the output.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

constexpr uint32_t kLongSeconds = 300;

class CliHeldInputs : public Cli {};

TEST_F(CliHeldInputs, OtherJobsCannotChangeAnInputBeforeItsTurn) {
    // One source's audio in three files: the combine's output must be that audio again.
    Source("whole.wav", kLongSeconds + 20);
    const PcmFormat stereo = PcmFormat::Stereo44k();
    const size_t longBytes = size_t{kRate} * 4 * kLongSeconds;
    const size_t shortBytes = size_t{kRate} * 4 * 10;
    const auto part = [&](size_t from, size_t count) {
        return Bytes(audio_.begin() + static_cast<std::ptrdiff_t>(from),
                     audio_.begin() + static_cast<std::ptrdiff_t>(from + count));
    };
    WriteFile(dir_.File("a.wav"), CanonicalWave(stereo, part(0, longBytes)));
    WriteFile(dir_.File("b.wav"), CanonicalWave(stereo, part(longBytes, shortBytes)));
    WriteFile(dir_.File("c.wav"), CanonicalWave(stereo, part(longBytes + shortBytes, shortBytes)));
    WriteFile(dir_.File("x.wav"), CanonicalWave(stereo, PatternAudio(shortBytes, 8)));
    const Bytes second = ReadFile(dir_.File("b.wav"));

    const int pid = StartCommand(
        {"combine", "-o", "out.wav", "a.wav", "b.wav", "c.wav", "--no-progress"}, options_);
    const std::string out = dir_.File("out.wav");
    ASSERT_TRUE(WaitFor([&] { return FileExists(out) && FileSize(out) > 44; }));
    ASSERT_TRUE(Freeze(pid));
    const bool copyingTheFirst = FileSize(out) < 44 + longBytes;

    const CommandResult cut = Run({"divide", "b.wav", "-l", "0:05", "b.wav", "b2.wav"});
    const CommandResult extend = Run({"combine", "-o", "b.wav", "b.wav", "x.wav"});
    const Bytes secondMeanwhile = ReadFile(dir_.File("b.wav"));
    ASSERT_EQ(0, ::kill(pid, SIGCONT));
    const CommandResult combined = FinishCommand(pid, options_);
    ASSERT_TRUE(copyingTheFirst) << "the combine had passed the first input before the freeze";

    EXPECT_NE(0, cut.status) << "an in-place divide of a held input ran";
    EXPECT_NE(std::string::npos, cut.err.find("b.wav")) << cut.err;
    EXPECT_NE(0, extend.status) << "an in-place combine onto a held input ran";
    EXPECT_NE(std::string::npos, extend.err.find("b.wav")) << extend.err;
    EXPECT_EQ(second, secondMeanwhile);
    EXPECT_EQ(second, ReadFile(dir_.File("b.wav")));
    EXPECT_EQ(0, combined.status) << combined.err;
    ExpectPiece(out, 0, (longBytes + 2 * shortBytes) / 4);
}

}  // namespace
}  // namespace clipwerk::test
