// ClipwerkProbeWave gives both readings of a file from one look at it: IClipwerk's check and the
// frame-exact layout, each as its own export gives it, whatever the look has to read beyond its
// first window (headers that run past it, a chunk that straddles it, long tags at the end), and
// with one open and a read of the head and of the end for a plain file.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "clipwerk/wave_check.h"
#include "clipwerk/wave_layout.h"
#include "platform/error_kind.h"
#include "platform/faults.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

using Tags = std::vector<std::pair<std::string, std::string>>;

void CLIPWERK_CALL CollectTag(void* context, const char* id, const char* value, uint32_t bytes) {
    static_cast<Tags*>(context)->emplace_back(std::string(id, 4), std::string(value, bytes));
}

struct Readings {
    HRESULT result = E_FAIL;
    ClipwerkWaveInspection inspection{};
    ClipwerkWaveLayoutRecord layout{};
    Tags tags;
};

Readings Probe(const std::string& path) {
    Readings r;
    r.inspection.size = sizeof r.inspection;
    r.layout.size = sizeof r.layout;
    r.result = ClipwerkProbeWave(path.c_str(), &r.inspection, &r.layout, CollectTag, &r.tags);
    return r;
}

// The two exports, each with a look of its own.
Readings Apart(const std::string& path) {
    Readings r;
    r.inspection.size = sizeof r.inspection;
    r.layout.size = sizeof r.layout;
    const HRESULT inspected = ClipwerkInspectWave(path.c_str(), &r.inspection);
    r.result = ClipwerkReadWaveLayout(path.c_str(), &r.layout, CollectTag, &r.tags);
    EXPECT_EQ(inspected, r.result);
    return r;
}

// Where the chunk `id` begins in a built file: the walk of its chunks from byte 12.
uint64_t ChunkAt(const Bytes& file, const char* id) {
    for (size_t at = 12; at + 8 <= file.size();) {
        if (std::memcmp(file.data() + at, id, 4) == 0) {
            return at;
        }
        const uint32_t size = GetU32(file, at + 4);
        at += 8 + size + (size & 1u);
    }
    return 0;
}

struct ProbeCase {
    const char* name;
    Bytes file;
    int32_t verdict;  // IClipwerk's
    uint64_t frames;
    uint32_t ixmlBytes;
    Tags tags;
    uint64_t bytesAfterRiff;
};

const PcmFormat kStereo = PcmFormat::Stereo44k();
const std::string kLongTitle(6000, 't');

const ProbeCase kCases[] = {
    {"Canonical",
     CanonicalWave(kStereo, PatternAudio(4 * 44100)),
     CLIPWERK_WAVE_ACCEPTED,
     44100,
     0,
     {},
     0},
    {"HeaderPastTheFirstWindow",
     WaveBuilder()
         .Chunk("JUNK", Bytes(6000, 0))
         .Chunk("bext", BextBody(48000))
         .Chunk("iXML", Bytes(9001, 'x'))
         .Fmt(kStereo)
         .Data(PatternAudio(4 * 3000))
         .Chunk("LIST", ListBody("INFO", {{"INAM", "Take 7"}}))
         .Build(),
     CLIPWERK_WAVE_NOT_FMT,
     3000,
     9001,
     {{"INAM", "Take 7"}},
     0},
    {"FmtStraddlesTheFirstWindow",
     // The fmt chunk's id ends the first 4 KiB, its size and fields begin the next.
     WaveBuilder()
         .Chunk("JUNK", Bytes(4096 - 12 - 8 - 4, 0))
         .Fmt(kStereo)
         .Data(PatternAudio(4 * 10))
         .Build(),
     CLIPWERK_WAVE_NOT_FMT,
     10,
     0,
     {},
     0},
    {"LongTagsAndId3v1AtTheEnd",
     WaveBuilder()
         .Fmt(kStereo)
         .Data(PatternAudio(4 * 5000))
         .Chunk("LIST", ListBody("INFO", {{"INAM", kLongTitle}, {"IART", "Field unit"}}))
         .Trailing(Id3v1Tag())
         .Build(),
     CLIPWERK_WAVE_FILE_SIZE,
     5000,
     0,
     {{"INAM", kLongTitle}, {"IART", "Field unit"}},
     128},
};

class ProbeWave : public ::testing::TestWithParam<ProbeCase> {
protected:
    TempDir dir_;
};

TEST_P(ProbeWave, GivesBothReadingsAsTheirOwnExportsDo) {
    const ProbeCase& c = GetParam();
    const std::string path = dir_.File("file.wav");
    WriteFile(path, c.file);
    const Readings probe = Probe(path);
    ASSERT_EQ(S_OK, probe.result);
    const ClipwerkWaveInspection& seen = probe.inspection;
    const ClipwerkWaveLayoutRecord& layout = probe.layout;
    EXPECT_EQ(c.verdict, seen.verdict);
    EXPECT_EQ(c.file.size(), seen.fileSize);
    ASSERT_EQ(CLIPWERK_LAYOUT_ACCEPTED, layout.fault) << layout.reason;
    EXPECT_EQ(ChunkAt(c.file, "data") + 8, layout.dataOffset);
    EXPECT_EQ(c.frames, layout.frames);
    EXPECT_EQ(2, layout.channels);
    EXPECT_EQ(16, layout.bitsPerSample);
    EXPECT_EQ(c.ixmlBytes, layout.ixmlBytes);
    EXPECT_EQ(c.tags, probe.tags);
    EXPECT_EQ(c.bytesAfterRiff, layout.bytesAfterRiff);
    EXPECT_EQ(c.bytesAfterRiff != 0 ? 1 : 0, seen.id3v1Tag);
    EXPECT_EQ(c.verdict == CLIPWERK_WAVE_ACCEPTED ? 1 : 0, layout.clipwerkAccepted);
    EXPECT_EQ(seen.verdict, layout.clipwerkVerdict);
    EXPECT_EQ(seen.detail, layout.clipwerkDetail);

    const Readings apart = Apart(path);
    const ClipwerkWaveInspection& alone = apart.inspection;
    EXPECT_EQ(alone.verdict, seen.verdict);
    EXPECT_EQ(alone.detail, seen.detail);
    EXPECT_EQ(alone.layoutVerdict, seen.layoutVerdict);
    EXPECT_EQ(alone.dataPos, seen.dataPos);
    EXPECT_EQ(alone.dataSize, seen.dataSize);
    EXPECT_EQ(alone.chunkCount, seen.chunkCount);
    EXPECT_EQ(alone.chunksBehindEnd, seen.chunksBehindEnd);
    EXPECT_EQ(alone.fieldsEnd, seen.fieldsEnd);
    EXPECT_EQ(alone.headBytes, seen.headBytes);
    EXPECT_EQ(0, std::memcmp(alone.riffId, seen.riffId, 12));
    EXPECT_EQ(alone.tailEnd, seen.tailEnd);
    EXPECT_EQ(alone.tailChunksAt, seen.tailChunksAt);
    EXPECT_EQ(alone.tailChunks, seen.tailChunks);
    EXPECT_EQ(0, std::memcmp(alone.chunkAfterRiff, seen.chunkAfterRiff, 4));
    EXPECT_EQ(apart.layout.chunkCount, layout.chunkCount);
    EXPECT_EQ(apart.layout.riffEnd, layout.riffEnd);
    EXPECT_EQ(apart.layout.clipwerkVerdict, layout.clipwerkVerdict);
    EXPECT_EQ(apart.tags, probe.tags);
}

INSTANTIATE_TEST_SUITE_P(Files, ProbeWave, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A second of plain stereo audio: the open, the read of its head and the read of its end, where
// an ID3v1 tag would be. Nothing else reaches the file.
TEST(ProbeWaveLook, APlainFileTakesOneOpenAndTwoReads) {
    TempDir dir;
    const std::string path = dir.File("second.wav");
    WriteFile(path, CanonicalWave(kStereo, PatternAudio(4 * 44100)));
    platform::faults::Disarm();
    const Readings probe = Probe(path);
    const uint64_t operations = platform::faults::Count();
    ASSERT_EQ(S_OK, probe.result);
    EXPECT_EQ(3u, operations);
}

TEST(ProbeWaveLook, RefusesBadArgumentsAndAMissingFile) {
    TempDir dir;
    ClipwerkWaveInspection seen{};
    seen.size = sizeof seen;
    ClipwerkWaveLayoutRecord layout{};
    layout.size = sizeof layout;
    EXPECT_EQ(E_POINTER, ClipwerkProbeWave(nullptr, &seen, &layout, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, ClipwerkProbeWave("x.wav", nullptr, &layout, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, ClipwerkProbeWave("x.wav", &seen, nullptr, nullptr, nullptr));
    seen.size = sizeof seen - 1;
    EXPECT_EQ(E_INVALIDARG, ClipwerkProbeWave("x.wav", &seen, &layout, nullptr, nullptr));
    seen.size = sizeof seen;
    layout.size = sizeof layout - 1;
    EXPECT_EQ(E_INVALIDARG, ClipwerkProbeWave("x.wav", &seen, &layout, nullptr, nullptr));
    layout.size = sizeof layout;
    const std::string missing = dir.File("missing.wav");
    EXPECT_EQ(E_FAIL, ClipwerkProbeWave(missing.c_str(), &seen, &layout, nullptr, nullptr));
    EXPECT_EQ(0, seen.opened);
    EXPECT_EQ(platform::NativeError(platform::ErrorKind::kNotFound), seen.openError);
    EXPECT_EQ(0, layout.opened);
    EXPECT_EQ(seen.openError, layout.openError);
}

// Every file operation of a probe that fails is reported with the system's code, in both
// records: as the open's error, or as a failed reading. None passes for the end of the file.
TEST(ProbeWaveLook, ReportsEveryFailedOperation) {
    TempDir dir;
    const std::string path = dir.File("tagged.wav");
    WriteFile(path, WaveBuilder()
                        .Chunk("JUNK", Bytes(6000, 0))
                        .Fmt(kStereo)
                        .Data(PatternAudio(4 * 5000))
                        .Trailing(Id3v1Tag())
                        .Build());
    const int io = platform::NativeError(platform::ErrorKind::kIo);
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        platform::faults::Arm(n, platform::faults::Kind::kFail, platform::ErrorKind::kIo);
        const Readings probe = Probe(path);
        const bool reached = platform::faults::Count() >= n;
        platform::faults::Disarm();
        if (!reached) {
            ASSERT_EQ(S_OK, probe.result);
            EXPECT_EQ(CLIPWERK_LAYOUT_ACCEPTED, probe.layout.fault) << probe.layout.reason;
            break;
        }
        if (probe.result == E_FAIL) {
            EXPECT_EQ(io, probe.inspection.openError);
            EXPECT_EQ(io, probe.layout.openError);
            continue;
        }
        ASSERT_EQ(S_OK, probe.result);
        const bool inspectionFailed =
            probe.inspection.verdict == CLIPWERK_WAVE_READ_FAILED && probe.inspection.detail == io;
        const bool layoutFailed = probe.layout.fault == CLIPWERK_LAYOUT_READ_FAILED ||
                                  probe.layout.fault == CLIPWERK_LAYOUT_METADATA;
        EXPECT_TRUE(inspectionFailed || layoutFailed)
            << probe.inspection.verdict << " " << probe.layout.fault;
    }
}

}  // namespace
}  // namespace clipwerk::test
