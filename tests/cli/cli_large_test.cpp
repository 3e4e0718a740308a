// The command's jobs past the sizes of 32-bit WAVE files: a 6 GiB RF64 source divided into a
// 5 GiB RF64 piece and a RIFF piece and combined back, and a combine of two 16-bit files into
// one of more than 2 GiB. The sources' audio is a hole in the file with marks at the places
// that matter; the pieces are made sparse again once checked, so the disk holds about one copy.
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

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
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kFrameBytes = 4;  // 16-bit stereo

std::string ContainerOf(const std::string& path) {
    const Bytes id = ReadAt(path, 0, 4);
    return std::string(id.begin(), id.end());
}

// Where the file's audio begins, as the tests' chunk reader finds its data chunk, and its size.
RiffChunk DataOf(const std::string& path) {
    const RiffChunks chunks = ReadRiffChunks(path);
    const RiffChunk* data = chunks.Find("data");
    EXPECT_NE(nullptr, data) << path;
    return data == nullptr ? RiffChunk{} : *data;
}

// Whether `count` bytes of `a` from `atA` are those of `b` from `atB`, as cmp reads them.
bool SameBytes(const std::string& a, uint64_t atA, const std::string& b, uint64_t atB,
               uint64_t count) {
    const ChildRun run = RunChild({"cmp", "-n", std::to_string(count), "-i",
                                   std::to_string(atA) + ":" + std::to_string(atB), a, b},
                                  true);
    EXPECT_TRUE(run.started) << run.output;
    return run.status == 0;
}

// The file's zeros given back to the file system: it keeps its bytes and uses almost no room.
void MakeSparse(const std::string& path) {
    const ChildRun run = RunChild({"fallocate", "--dig-holes", path}, true);
    ASSERT_EQ(0, run.status) << path << ": " << run.output;
}

class CliLarge : public ::testing::Test {
protected:
    CliLarge() { options_.workDir = dir_.path(); }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }

    void NeedFree(uint64_t need, const std::string& what) {
        const uint64_t free = FreeBytes(dir_.path());
        ASSERT_GE(free, need) << "the temporary folder " << dir_.path() << " has " << free / kMiB
                              << " MiB free; this test " << what << " and needs " << need / kMiB
                              << " MiB";
    }

    // A sparse file behind `head` with `audio` bytes, its marks written at these frames.
    void Sparse(const std::string& path, const Bytes& head, uint64_t audio,
                const std::vector<uint64_t>& markFrames, uint32_t seed) {
        WriteFile(path, head);
        ASSERT_EQ("", GrowFile(path, head.size() + audio));
        for (size_t k = 0; k < markFrames.size(); ++k) {
            marks_.push_back(PatternAudio(kFrameBytes, seed + static_cast<uint32_t>(k)));
            ASSERT_NO_FATAL_FAILURE(
                WriteAt(path, head.size() + markFrames[k] * kFrameBytes, marks_.back()));
        }
    }

    void ExpectMark(const std::string& path, uint64_t audioAt, uint64_t frame, size_t k) {
        EXPECT_EQ(marks_[k], ReadAt(path, audioAt + frame * kFrameBytes, kFrameBytes))
            << path << ": mark " << k << " at frame " << frame;
    }

    TempDir dir_;
    CommandOptions options_;
    std::vector<Bytes> marks_;
};

// 6 GiB of RF64 audio cut after 5 GiB: the first piece must be RF64, the second fits in RIFF;
// combined again they make the source's audio, RF64 once more.
TEST_F(CliLarge, ASixGibRf64SourceIsDividedIntoRf64AndRiffAndCombinedBack) {
    constexpr uint64_t kSourceFrames = 6 * kGiB / kFrameBytes;
    constexpr uint64_t kFirstFrames = 5 * kGiB / kFrameBytes;
    // The pieces are written in full (6 GiB) and made sparse before the combine writes 6 GiB.
    ASSERT_NO_FATAL_FAILURE(NeedFree(6 * kGiB + 512 * kMiB, "writes 6 GiB at a time"));
    const uint64_t audio = kSourceFrames * kFrameBytes;
    const Bytes head = WaveBuilder()
                           .Container("RF64")
                           .RiffSize(0xFFFFFFFF)
                           .Chunk("ds64", Ds64Body(4 + 36 + 24 + 8 + audio, audio, kSourceFrames))
                           .Fmt(PcmFormat::Stereo44k())
                           .DataClaiming(0xFFFFFFFF, {})
                           .Build();
    const std::string source = dir_.File("long.wav");
    const std::vector<uint64_t> markFrames = {0, kFirstFrames - 1, kFirstFrames, kSourceFrames - 1};
    ASSERT_NO_FATAL_FAILURE(Sparse(source, head, audio, markFrames, 11));

    const CommandResult divided =
        Run({"divide", "long.wav", "-l", std::to_string(kFirstFrames) + "f", "first.wav",
             "second.wav"});
    ASSERT_EQ(0, divided.status) << divided.err << divided.out;
    const std::string first = dir_.File("first.wav");
    const std::string second = dir_.File("second.wav");
    EXPECT_EQ("RF64", ContainerOf(first));
    EXPECT_EQ("RIFF", ContainerOf(second));
    EXPECT_EQ(std::to_string(kFirstFrames), FfprobeFrames(first));
    EXPECT_EQ(std::to_string(kSourceFrames - kFirstFrames), FfprobeFrames(second));
    const RiffChunk firstData = DataOf(first);
    const RiffChunk secondData = DataOf(second);
    EXPECT_EQ(kFirstFrames * kFrameBytes, firstData.size);
    EXPECT_EQ((kSourceFrames - kFirstFrames) * kFrameBytes, secondData.size);
    ExpectMark(first, firstData.body(), 0, 0);
    ExpectMark(first, firstData.body(), kFirstFrames - 1, 1);
    ExpectMark(second, secondData.body(), 0, 2);
    ExpectMark(second, secondData.body(), kSourceFrames - kFirstFrames - 1, 3);
    ASSERT_NO_FATAL_FAILURE(MakeSparse(first));
    ASSERT_NO_FATAL_FAILURE(MakeSparse(second));

    const CommandResult combined = Run({"combine", "-o", "joined.wav", "first.wav", "second.wav"});
    ASSERT_EQ(0, combined.status) << combined.err << combined.out;
    const std::string joined = dir_.File("joined.wav");
    EXPECT_EQ("RF64", ContainerOf(joined));
    EXPECT_EQ(std::to_string(kSourceFrames), FfprobeFrames(joined));
    const RiffChunk joinedData = DataOf(joined);
    EXPECT_EQ(audio, joinedData.size);
    EXPECT_TRUE(SameBytes(source, head.size(), joined, joinedData.body(), audio))
        << "the combined audio is the source's, byte for byte";
}

// Two plain 16-bit stereo files of 1.25 GiB each make a RIFF file of 2.5 GiB, past the 2 GiB
// that IClipwerk's combine makes; ffprobe and sox count its frames.
TEST_F(CliLarge, TwoSixteenBitFilesCombineIntoARiffFilePastTwoGib) {
    constexpr uint64_t kInputAudio = 5 * kGiB / 4;
    constexpr uint64_t kInputFrames = kInputAudio / kFrameBytes;
    ASSERT_NO_FATAL_FAILURE(NeedFree(5 * kGiB / 2 + 512 * kMiB, "writes a 2.5 GiB file"));
    const std::vector<uint64_t> markFrames = {0, kInputFrames - 1};
    const std::vector<std::string> inputs = {dir_.File("x.wav"), dir_.File("y.wav")};
    for (size_t i = 0; i < inputs.size(); ++i) {
        Bytes head = CanonicalWave(PcmFormat::Stereo44k(), Bytes{});
        SetU32(head, 4, static_cast<uint32_t>(36 + kInputAudio));
        SetU32(head, 40, static_cast<uint32_t>(kInputAudio));
        ASSERT_NO_FATAL_FAILURE(
            Sparse(inputs[i], head, kInputAudio, markFrames, 21 + 10 * static_cast<uint32_t>(i)));
    }

    const CommandResult combined = Run({"combine", "-o", "big.wav", "x.wav", "y.wav"});
    ASSERT_EQ(0, combined.status) << combined.err << combined.out;
    const std::string big = dir_.File("big.wav");
    EXPECT_EQ("RIFF", ContainerOf(big));
    EXPECT_EQ(std::to_string(2 * kInputFrames), FfprobeFrames(big));
    const SoxView sox = ReadWithSox(big);
    EXPECT_TRUE(sox.ok);
    EXPECT_EQ(static_cast<long long>(2 * kInputFrames), sox.frames);
    const RiffChunk data = DataOf(big);
    ASSERT_EQ(2 * kInputAudio, data.size);
    EXPECT_EQ(FileSize(big), data.body() + data.size);
    ExpectMark(big, data.body(), 0, 0);
    ExpectMark(big, data.body(), kInputFrames - 1, 1);
    ExpectMark(big, data.body(), kInputFrames, 2);
    ExpectMark(big, data.body(), 2 * kInputFrames - 1, 3);
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_TRUE(SameBytes(inputs[i], 44, big, data.body() + i * kInputAudio, kInputAudio))
            << inputs[i] << "'s audio";
    }
}

}  // namespace
}  // namespace clipwerk::test
