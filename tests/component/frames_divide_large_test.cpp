// A divide past 4 GiB through the second door: a 6 GiB RF64 source (its audio mostly holes,
// with marks at the places that matter) into a 5 GiB piece, which must be RF64, and a RIFF
// piece; ffprobe counts both pieces' frames and the marks are where they belong.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "component/clipwerk.h"
#include "tests/support/child_output.h"
#include "tests/support/large_files.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_reads.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kFrameBytes = 4;  // 16-bit stereo
constexpr uint64_t kSourceFrames = 6 * kGiB / kFrameBytes;
constexpr uint64_t kFirstFrames = 5 * kGiB / kFrameBytes;

// The audio offset within the piece of the k-th mark; the marks lie at the source's first
// frame, the last frame of the first piece, the first of the second, and the last.
TEST(FramesDivideLarge, ASixGibRf64SourceGivesAnRf64PieceAndARiffPiece) {
    TempDir dir;
    // The pieces are written in full (6 GiB), the source is sparse.
    const uint64_t need = 6 * kGiB + 256 * (uint64_t{1} << 20);
    const uint64_t free = FreeBytes(dir.path());
    ASSERT_GE(free, need) << "the temporary folder " << dir.path() << " has " << (free >> 20)
                          << " MiB free; this test writes 6 GiB of pieces and needs "
                          << (need >> 20) << " MiB";
    const uint64_t audioBytes = kSourceFrames * kFrameBytes;
    const Bytes head =
        WaveBuilder()
            .Container("RF64")
            .RiffSize(0xFFFFFFFF)
            .Chunk("ds64", Ds64Body(4 + 36 + 24 + 8 + audioBytes, audioBytes, kSourceFrames))
            .Fmt(PcmFormat::Stereo44k())
            .DataClaiming(0xFFFFFFFF, {})
            .Build();
    const std::string source = dir.File("long.wav");
    WriteFile(source, head);
    ASSERT_EQ(0, ::truncate(source.c_str(), static_cast<off_t>(head.size() + audioBytes)));
    const std::vector<uint64_t> markFrames = {0, kFirstFrames - 1, kFirstFrames, kSourceFrames - 1};
    std::vector<Bytes> marks;
    for (size_t k = 0; k < markFrames.size(); ++k) {
        marks.push_back(PatternAudio(kFrameBytes, static_cast<uint32_t>(k + 11)));
        WriteAt(source, head.size() + markFrames[k] * kFrameBytes, marks.back());
    }

    ObjectRef object;
    object.get()->SetAutoStopDiskRemainSize(0);
    const std::vector<std::string> pieces = {dir.File("first.wav"), dir.File("second.wav")};
    BstrArray names(pieces);
    Bstr in(source);
    const uint64_t frames[] = {kFirstFrames, 0};
    auto* door = static_cast<component::CClipwerk*>(object.get());
    ASSERT_EQ(S_OK, door->InitDivideInFrames(in.get(), 2, names.data(), frames));
    ASSERT_EQ(S_OK, object.get()->DoMultiDivide());
    ASSERT_EQ(S_FALSE, WaitForJob(object.get(), 600));

    EXPECT_EQ("RF64",
              std::string(reinterpret_cast<const char*>(ReadAt(pieces[0], 0, 4).data()), 4));
    EXPECT_EQ("RIFF",
              std::string(reinterpret_cast<const char*>(ReadAt(pieces[1], 0, 4).data()), 4));
    EXPECT_EQ(std::to_string(kFirstFrames), FfprobeFrames(pieces[0]));
    EXPECT_EQ(std::to_string(kSourceFrames - kFirstFrames), FfprobeFrames(pieces[1]));
    // Both pieces have the same header length: the RF64 one's ds64 stands where the other's
    // JUNK does.
    const uint64_t audioAt = FileSize(pieces[1]) - (kSourceFrames - kFirstFrames) * kFrameBytes;
    EXPECT_EQ(audioAt + kFirstFrames * kFrameBytes, FileSize(pieces[0]));
    EXPECT_EQ(marks[0], ReadAt(pieces[0], audioAt, kFrameBytes));
    EXPECT_EQ(marks[1], ReadAt(pieces[0], audioAt + (kFirstFrames - 1) * kFrameBytes, kFrameBytes));
    EXPECT_EQ(marks[2], ReadAt(pieces[1], audioAt, kFrameBytes));
    EXPECT_EQ(marks[3], ReadAt(pieces[1], FileSize(pieces[1]) - kFrameBytes, kFrameBytes));
}

}  // namespace
}  // namespace clipwerk::test
