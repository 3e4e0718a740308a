// A combine into a new file that fails part-way (its volume fills while it copies): the file it
// made, behind the frame-exact interface's own header, is left counting the whole frames it
// holds, and the command says how many; ffprobe and the tests' chunk reader read just those.
#include <signal.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/child_output.h"
#include "tests/support/riff_chunks.h"
#include "tests/support/small_volume.h"
#include "tests/support/tool_reads.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

// The frames the words "... (1,234 frames) copied" count, without the commas.
std::string CountedFrames(const std::string& words) {
    const size_t end = words.find(" frames) copied");
    const size_t start = words.rfind('(', end);
    if (end == std::string::npos || start == std::string::npos) {
        return "";
    }
    std::string digits = words.substr(start + 1, end - start - 1);
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return digits;
}

// 24-bit mono (3 bytes a frame, so the whole frames left may be an odd number of bytes) with
// tags that the combined file carries.
TEST_F(Cli, ACombineWhoseVolumeFillsLeavesItsOutputCountingTheFramesItHolds) {
    SmallVolume volume(dir_, 256);
    ASSERT_TRUE(volume.mounted());
    const PcmFormat format = PcmFormat::Of(1, 1, 48000, 24);
    const Bytes first = PatternAudio(3 * 20'000'000, 3);
    const Bytes second = PatternAudio(3 * 20'000'000, 4);
    const Bytes tags = ListBody("INFO", {{"INAM", "left"}});
    WriteFile(dir_.File("a.wav"),
              WaveBuilder().Fmt(format).Data(first).Chunk("LIST", tags).Build());
    WriteFile(dir_.File("b.wav"), WaveBuilder().Fmt(format).Data(second).Build());
    const std::string output = volume.File("o.wav");
    const int pid =
        StartCommand({"combine", "-o", output, "a.wav", "b.wav", "--floor", "0"}, options_);
    ASSERT_TRUE(WaitFor([&] { return FileExists(output) && FileSize(output) > 4096; }));
    ASSERT_TRUE(Freeze(pid));
    const bool copying = FileSize(output) < first.size() + second.size();
    volume.FillLeaving(600);
    ASSERT_EQ(0, ::kill(pid, SIGCONT));
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(copying) << "the job had copied everything before the freeze";
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("; " + output + " keeps the ")) << result.err;
    EXPECT_NE(std::string::npos,
              result.err.find(" copied before the failure, and its header now counts them\n"))
        << result.err;

    const RiffChunks chunks = ReadRiffChunks(output);
    const RiffChunk* data = chunks.Find("data");
    ASSERT_NE(nullptr, data) << result.err;
    const uint64_t frames = data->size / 3;
    EXPECT_EQ(0u, data->size % 3);
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(std::to_string(frames), CountedFrames(result.err)) << result.err;
    EXPECT_EQ(std::to_string(frames), FfprobeFrames(output));
    // The file ends with its RIFF chunk: the audio, and a pad byte behind an odd size.
    EXPECT_EQ(FileSize(output), 8 + uint64_t{GetU32(ReadFile(output), 4)});
    EXPECT_EQ(FileSize(output), data->body() + data->size + data->size % 2);
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_TRUE(ChunkBodyOf(output, *data) ==
                Bytes(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(data->size)))
        << "the audio left is the inputs' from their start";
    const RiffChunk* list = chunks.Find("LIST", "INFO");
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(tags, ChunkBodyOf(output, *list));
}

}  // namespace
}  // namespace clipwerk::test
