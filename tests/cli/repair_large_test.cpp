// clipwerk repair on a killed output of the frame-exact interface that holds more than 4 GiB of
// audio behind a header that counts none of it: the sizes need RF64, so its JUNK room becomes
// the ds64 chunk and the file RF64, and ffprobe and sox read every whole frame; the audio is not
// moved (marks at its start, at 4 GiB and at its last frame stay where they were). Past 4 GiB a
// header with no such room is refused and left as it was. The audio is a hole in the file.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/child_output.h"
#include "tests/support/large_files.h"
#include "tests/support/riff_chunks.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_reads.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kFrameBytes = 4;  // 16-bit stereo
constexpr uint64_t kFrames = (4 * kGiB + (uint64_t{3} << 20)) / kFrameBytes;

// A header whose sizes count no audio, as the job wrote it before its first frame.
Bytes Unfinished(WaveBuilder builder) {
    const size_t bytes = builder.Fmt(PcmFormat::Stereo44k()).DataClaiming(0, {}).Build().size();
    return builder.RiffSize(static_cast<uint32_t>(bytes - 8)).Build();
}

class RepairLarge : public ::testing::Test {
protected:
    RepairLarge() { options_.workDir = dir_.path(); }

    // The header, then the audio of kFrames frames and 3 bytes of a frame begun; marks at the
    // frames of `markFrames`.
    void Make(const Bytes& head) {
        WriteFile(path_, head);
        ASSERT_EQ("", GrowFile(path_, head.size() + kFrames * kFrameBytes + 3));
        for (size_t k = 0; k < std::size(markFrames_); ++k) {
            marks_.push_back(PatternAudio(kFrameBytes, 40 + static_cast<uint32_t>(k)));
            ASSERT_NO_FATAL_FAILURE(
                WriteAt(path_, head.size() + markFrames_[k] * kFrameBytes, marks_.back()));
        }
    }

    const uint64_t markFrames_[3] = {0, kGiB / kFrameBytes, kFrames - 1};
    TempDir dir_;
    CommandOptions options_;
    std::string path_ = dir_.File("long.wav");
    std::vector<Bytes> marks_;
};

TEST_F(RepairLarge, TurnsAJunkRoomIntoDs64PastFourGib) {
    WaveBuilder builder;
    const Bytes head = Unfinished(std::move(builder.Chunk("JUNK", Bytes(28, 0))));
    ASSERT_NO_FATAL_FAILURE(Make(head));
    const CommandResult result = RunCommand({"repair", "long.wav", "--yes"}, options_);
    ASSERT_EQ(0, result.status) << result.out << result.err;
    EXPECT_NE(std::string::npos, result.out.find("the file becomes RF64")) << result.out;

    EXPECT_EQ(head.size() + kFrames * kFrameBytes, FileSize(path_));
    const RiffChunks chunks = ReadRiffChunks(path_);
    ASSERT_TRUE(chunks.ok) << chunks.error;
    EXPECT_EQ("RF64", chunks.container);
    EXPECT_EQ("ds64", chunks.chunks.front().id);
    const RiffChunk* data = chunks.Find("data");
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(head.size(), data->body());
    EXPECT_EQ(kFrames * kFrameBytes, data->size);
    const Bytes ds64 = ReadAt(path_, 20, 24);
    EXPECT_EQ(FileSize(path_) - 8, GetU32(ds64, 0) + (uint64_t{GetU32(ds64, 4)} << 32));
    EXPECT_EQ(kFrames, GetU32(ds64, 16) + (uint64_t{GetU32(ds64, 20)} << 32));
    // What lies between the room and the data chunk's size field is as the job wrote it.
    const Bytes now = ReadAt(path_, 48, head.size() - 52);
    EXPECT_EQ(Bytes(head.begin() + 48, head.end() - 4), now);
    for (size_t k = 0; k < marks_.size(); ++k) {
        EXPECT_EQ(marks_[k],
                  ReadAt(path_, data->body() + markFrames_[k] * kFrameBytes, kFrameBytes))
            << "mark " << k;
    }
    EXPECT_EQ(std::to_string(kFrames), FfprobeFrames(path_));
    const SoxView sox = ReadWithSox(path_);
    ASSERT_TRUE(sox.ok);
    EXPECT_EQ(static_cast<long long>(kFrames), sox.frames);
}

TEST_F(RepairLarge, RefusesPastFourGibWithoutARoom) {
    WaveBuilder builder;
    const Bytes head = Unfinished(std::move(builder.Chunk("LIST", ListBody("INFO", {}))));
    ASSERT_NO_FATAL_FAILURE(Make(head));
    const uint64_t size = FileSize(path_);
    const CommandResult result = RunCommand({"repair", "long.wav", "--yes"}, options_);
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.err.find("no JUNK chunk of 28 bytes")) << result.err;
    EXPECT_EQ(size, FileSize(path_));
    EXPECT_EQ(head, ReadAt(path_, 0, head.size()));
}

}  // namespace
}  // namespace clipwerk::test
