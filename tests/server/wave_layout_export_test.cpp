// ClipwerkReadWaveLayout reads any PCM WAVE layout as the frame-exact interface does, with its
// metadata, and says beside it what IClipwerk's own check makes of the same file: a file that
// only the second interface takes carries IClipwerk's refusal, a refused layout its reason and
// no fields. The record's size is checked, as the inspection record's is.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "clipwerk/wave_check.h"
#include "clipwerk/wave_layout.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

using Tags = std::vector<std::pair<std::string, std::string>>;

// The context must be the Tags that ReadLayout passes, since the cast is unchecked. The id is
// copied as exactly four bytes and the value by its byte count, so neither has to end in a zero,
// and an id keeps its spaces.
void CLIPWERK_CALL CollectTag(void* context, const char* id, const char* value, uint32_t bytes) {
    static_cast<Tags*>(context)->emplace_back(std::string(id, 4), std::string(value, bytes));
}

struct Read {
    // Starts as a failure, so a Read whose call was never made cannot pass for S_OK.
    HRESULT result = E_FAIL;
    ClipwerkWaveLayoutRecord record{};
    Tags tags;
};

Read ReadLayout(const std::string& path) {
    Read read;
    // The size has to be set before the call: a record that states a smaller one is refused with
    // E_INVALIDARG.
    read.record.size = sizeof read.record;
    read.result = ClipwerkReadWaveLayout(path.c_str(), &read.record, CollectTag, &read.tags);
    return read;
}

std::vector<std::string> ChunkIds(const ClipwerkWaveLayoutRecord& record) {
    std::vector<std::string> ids;
    // Bounded by the array's limit as well as by the count, so that a larger count cannot lead the
    // loop past the entries.
    for (uint32_t i = 0; i < record.chunkCount && i < CLIPWERK_LAYOUT_MAX_CHUNKS; ++i) {
        ids.emplace_back(record.chunks[i].id, 4);
    }
    return ids;
}

// Four bytes a frame (2 channels of 16 bits), hence the 4 * n audio sizes below. It stands ahead
// of kRefused, whose files are built from it during static initialization, in the order of
// definition.
const PcmFormat kStereo = PcmFormat::Stereo44k();

Bytes Extensible24Bit6Channels() {
    // 0xFFFE is the extensible tag, so the real format is the sub-format, here 1 for PCM. A sample
    // has 20 valid bits in a 24-bit container; 6 channels of 3 bytes make an 18-byte frame, and 18
    // * 7 bytes make 7 frames.
    const PcmFormat format = PcmFormat::Of(0xFFFE, 6, 48000, 24);
    return WaveBuilder()
        .Chunk("fmt ", ExtensibleFmtBody(format, 20, 0x3F, 1))
        .Data(PatternAudio(18 * 7))
        .Build();
}

// JUNK, bext and iXML before fmt, tags and cue points behind the audio: a field recorder's file.
Bytes BroadcastWave() {
    return WaveBuilder()
        .Chunk("JUNK", Bytes(28, 0))
        .Chunk("bext", BextBody(158760000))
        .Chunk("iXML", Bytes(41, 'x'))
        .Fmt(kStereo)
        .Data(PatternAudio(4 * 100))
        .Chunk("LIST", ListBody("INFO", {{"INAM", "Take 3"}, {"IART", "Field unit"}}))
        .Chunk("cue ", CueBody({{1, 10}, {2, 60}}))
        .Chunk("LIST", ListBody("adtl", {{"labl", "start"}, {"labl", "end"}}, {1, 2}))
        .Build();
}

// An RF64 file: its sizes are the ds64 chunk's; RIFF and data sizes say 0xFFFFFFFF.
Bytes Rf64Wave() {
    const Bytes audio = PatternAudio(4 * 15);
    // A RIFF size leaves out its own 8-byte header: 4 for the WAVE id, 36 for ds64, 24 for fmt, 8
    // for the data header and 60 of audio make 132, in a file of 140 bytes.
    const uint64_t riffSize = 4 + (8 + 28) + (8 + 16) + 8 + audio.size();
    return WaveBuilder()
        .Container("RF64")
        .RiffSize(0xFFFFFFFFu)
        .Chunk("ds64", Ds64Body(riffSize, audio.size(), 15))
        .Fmt(kStereo)
        .DataClaiming(0xFFFFFFFFu, audio)
        .Build();
}

class WaveLayoutExport : public ::testing::Test {
protected:
    Read Written(const Bytes& bytes) {
        const std::string path = dir_.File("file.wav");
        WriteFile(path, bytes);
        return ReadLayout(path);
    }

    // GoogleTest makes a new fixture for each test, so each has its own directory object and the
    // fixed name file.wav can be used throughout.
    TempDir dir_;
};

TEST_F(WaveLayoutExport, ACanonicalFileIsTakenByBothInterfaces) {
    // 250 frames of 4 bytes are the 1000 bytes of data. They begin at 44, behind the 12-byte RIFF
    // header, 24 bytes of fmt and the 8-byte data header.
    const Read read = Written(CanonicalWave(kStereo, PatternAudio(4 * 250)));
    ASSERT_EQ(S_OK, read.result);
    const ClipwerkWaveLayoutRecord& r = read.record;
    EXPECT_EQ(CLIPWERK_LAYOUT_ACCEPTED, r.fault);
    EXPECT_STREQ("", r.reason);
    EXPECT_EQ(CLIPWERK_CONTAINER_RIFF, r.container);
    EXPECT_EQ(1, r.formatTag);
    EXPECT_EQ(0, r.subFormatTag);
    EXPECT_EQ(0, r.isFloat);
    EXPECT_EQ(16, r.bitsPerSample);
    EXPECT_EQ(2, r.channels);
    EXPECT_EQ(44100u, r.sampleRate);
    EXPECT_EQ(176400u, r.byteRate);
    EXPECT_EQ(4, r.blockAlign);
    EXPECT_EQ(250u, r.frames);
    EXPECT_EQ(44u, r.dataOffset);
    EXPECT_EQ(1000u, r.dataSize);
    EXPECT_EQ(1044u, r.fileSize);
    // The fmt and data chunks are not counted here; the count is of the chunks besides them.
    EXPECT_EQ(0u, r.chunkCount);
    EXPECT_EQ(1, r.clipwerkAccepted);
    EXPECT_EQ(CLIPWERK_WAVE_ACCEPTED, r.clipwerkVerdict);
}

// Files that only the second interface takes, each with IClipwerk's own refusal.
struct OnlyFramesCase {
    const char* name;
    // A function instead of the bytes, so that the table holds only pointers and each file is
    // built within the test that uses it.
    Bytes (*file)();
    // subFormatTag and validBits are 0 unless the format is extensible.
    uint16_t formatTag, subFormatTag, bits, validBits, channels;
    int32_t isFloat;
    uint32_t channelMask;
    uint64_t frames;
    int32_t clipwerkVerdict, clipwerkDetail;
};

// The detail goes with the verdict: for a format tag it is the refused tag, for a block align the
// refused align, as 2 channels * 3 bytes = 6 for Pcm24Stereo.
const OnlyFramesCase kOnlyFrames[] = {
    {"Extensible24Bit6Channels", Extensible24Bit6Channels, 0xFFFE, 1, 24, 20, 6, 0, 0x3F, 7,
     CLIPWERK_WAVE_FORMAT_TAG, -2 /* the tag as the check reads it, signed */},
    {"Float32",
     [] {
         return WaveBuilder().Fmt(PcmFormat::Of(3, 2, 48000, 32)).Data(PatternAudio(8 * 5)).Build();
     },
     3, 0, 32, 0, 2, 1, 0, 5, CLIPWERK_WAVE_FORMAT_TAG, 3},
    {"Float64Mono",
     [] {
         return WaveBuilder().Fmt(PcmFormat::Of(3, 1, 96000, 64)).Data(PatternAudio(8 * 3)).Build();
     },
     3, 0, 64, 0, 1, 1, 0, 3, CLIPWERK_WAVE_FORMAT_TAG, 3},
    {"EightBitMono",
     [] {
         // One byte a frame gives an odd data size, 9, and the frames must come to 9 as well, with
         // no pad byte counted as audio.
         return WaveBuilder()
             .Fmt(PcmFormat::Of(1, 1, 8000, 8))
             .Data(PatternAudio(9), false)
             .Build();
     },
     1, 0, 8, 0, 1, 0, 0, 9, CLIPWERK_WAVE_BLOCK_ALIGN, 1},
    {"Pcm24Stereo",
     [] {
         return WaveBuilder().Fmt(PcmFormat::Of(1, 2, 48000, 24)).Data(PatternAudio(6 * 4)).Build();
     },
     1, 0, 24, 0, 2, 0, 0, 4, CLIPWERK_WAVE_BLOCK_ALIGN, 6},
    {"Rf64", Rf64Wave, 1, 0, 16, 0, 2, 0, 0, 15, CLIPWERK_WAVE_NOT_RIFF, 0},
    {"BroadcastWave", BroadcastWave, 1, 0, 16, 0, 2, 0, 0, 100, CLIPWERK_WAVE_NOT_FMT, 0},
};

// WithParamInterface adds only the parameter; the Test base comes from WaveLayoutExport, so there
// is just one.
class OnlyFrames : public WaveLayoutExport, public ::testing::WithParamInterface<OnlyFramesCase> {};

TEST_P(OnlyFrames, ShowsTheFormatAndIClipwerksRefusal) {
    const OnlyFramesCase& c = GetParam();
    const Read read = Written(c.file());
    ASSERT_EQ(S_OK, read.result);
    const ClipwerkWaveLayoutRecord& r = read.record;
    EXPECT_EQ(CLIPWERK_LAYOUT_ACCEPTED, r.fault) << r.reason;
    EXPECT_EQ(c.formatTag, r.formatTag);
    EXPECT_EQ(c.subFormatTag, r.subFormatTag);
    EXPECT_EQ(c.bits, r.bitsPerSample);
    EXPECT_EQ(c.validBits, r.validBits);
    EXPECT_EQ(c.channels, r.channels);
    EXPECT_EQ(c.isFloat, r.isFloat);
    EXPECT_EQ(c.channelMask, r.channelMask);
    EXPECT_EQ(c.frames, r.frames);
    // The data is whole frames with nothing left over. The align is widened first to keep the
    // product in 64 bits.
    EXPECT_EQ(uint64_t{r.blockAlign} * r.frames, r.dataSize);
    EXPECT_EQ(0, r.clipwerkAccepted);
    EXPECT_EQ(c.clipwerkVerdict, r.clipwerkVerdict);
    EXPECT_EQ(c.clipwerkDetail, r.clipwerkDetail);
}

// The case names become parts of test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, OnlyFrames, ::testing::ValuesIn(kOnlyFrames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveLayoutExport, Rf64SizesComeFromItsDs64Chunk) {
    const Read read = Written(Rf64Wave());
    const ClipwerkWaveLayoutRecord& r = read.record;
    EXPECT_EQ(CLIPWERK_CONTAINER_RF64, r.container);
    EXPECT_EQ(60u, r.dataSize);
    EXPECT_EQ(15u, r.sampleCount);
    EXPECT_EQ(r.fileSize, r.riffEnd);
    // The audio is the last thing in the file, so it begins its own 60 bytes before the end: 140 -
    // 60 = 80.
    EXPECT_EQ(r.fileSize - 60, r.dataOffset);
    EXPECT_EQ(std::vector<std::string>{"ds64"}, ChunkIds(r));
}

// A 6 GiB RF64 file, sparse: every size and position past 4 GiB comes through whole.
TEST_F(WaveLayoutExport, SizesPast4GiBComeThroughWhole) {
    constexpr uint64_t kFileSize = uint64_t{6} << 30;
    // 80 bytes, a multiple of 4 as the file size is, so the audio divides into whole frames.
    constexpr uint64_t kHeader = 12 + (8 + 28) + (8 + 16) + 8;
    constexpr uint64_t kAudio = kFileSize - kHeader;
    const std::string path = dir_.File("long.wav");
    WriteFile(path, WaveBuilder()
                        .Container("RF64")
                        .RiffSize(0xFFFFFFFFu)
                        .Chunk("ds64", Ds64Body(kFileSize - 8, kAudio, kAudio / 4))
                        .Fmt(kStereo)
                        .DataClaiming(0xFFFFFFFFu, {})
                        .Build());
    // Only the 80 header bytes are written; growing the file supplies the audio they claim. It
    // must come before the read, or the data would run past the end.
    ASSERT_EQ("", GrowFile(path, kFileSize));
    const Read read = ReadLayout(path);
    const ClipwerkWaveLayoutRecord& r = read.record;
    ASSERT_EQ(CLIPWERK_LAYOUT_ACCEPTED, r.fault) << r.reason;
    EXPECT_EQ(CLIPWERK_CONTAINER_RF64, r.container);
    EXPECT_EQ(kFileSize, r.fileSize);
    EXPECT_EQ(kFileSize, r.riffEnd);
    EXPECT_EQ(kHeader, r.dataOffset);
    EXPECT_EQ(kAudio, r.dataSize);
    EXPECT_EQ(kAudio / 4, r.frames);
    EXPECT_EQ(kAudio / 4, r.sampleCount);
}

TEST_F(WaveLayoutExport, CarriesTheMetadataOfABroadcastWave) {
    const Read read = Written(BroadcastWave());
    const ClipwerkWaveLayoutRecord& r = read.record;
    // Chunks are listed in file order, and both LIST chunks appear. The extra parentheses keep the
    // macro from splitting its argument at the commas within the braces.
    EXPECT_EQ((std::vector<std::string>{"JUNK", "bext", "iXML", "LIST", "cue ", "LIST"}),
              ChunkIds(r));
    EXPECT_EQ(1, r.hasBext);
    EXPECT_EQ(1, r.hasTimeReference);
    EXPECT_EQ(158760000u, r.timeReference);
    EXPECT_EQ(1, r.hasIxml);
    EXPECT_EQ(41u, r.ixmlBytes);
    EXPECT_EQ(1, r.hasListInfo);
    EXPECT_EQ(2u, r.infoTagCount);
    EXPECT_EQ((Tags{{"INAM", "Take 3"}, {"IART", "Field unit"}}), read.tags);
    EXPECT_EQ(2u, r.cuePointCount);
    EXPECT_EQ(2u, r.cueLabelCount);
}

TEST_F(WaveLayoutExport, AnId3v1TagBehindTheRiffChunkIsNoAudio) {
    const Read read =
        Written(WaveBuilder().Fmt(kStereo).Data(PatternAudio(4 * 20)).Trailing(Id3v1Tag()).Build());
    const ClipwerkWaveLayoutRecord& r = read.record;
    EXPECT_EQ(CLIPWERK_LAYOUT_ACCEPTED, r.fault) << r.reason;
    EXPECT_EQ(20u, r.frames);
    EXPECT_EQ(128u, r.bytesAfterRiff);
    EXPECT_EQ(1, r.id3v1Tag);
    EXPECT_EQ(r.fileSize - 128, r.riffEnd);
    EXPECT_EQ(0, r.clipwerkAccepted);
}

// A refused layout: its fault and reason, and none of an accepted one's fields.
struct RefusedCase {
    const char* name;
    Bytes file;
    int32_t fault;
    // An empty string is found in any reason, so only a case that gives some text checks the
    // wording.
    const char* reasonPart;
};

class RefusedLayout : public WaveLayoutExport, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedLayout, SaysWhyAndShowsNoFields) {
    const RefusedCase& c = GetParam();
    const Read read = Written(c.file);
    // A refused layout is still a successful call: the refusal is in the record's fault, not in
    // the result.
    ASSERT_EQ(S_OK, read.result);
    const ClipwerkWaveLayoutRecord& r = read.record;
    EXPECT_EQ(c.fault, r.fault);
    EXPECT_NE(std::string::npos, std::string(r.reason).find(c.reasonPart)) << r.reason;
    // This holds even for CueCountsTooMany, whose fmt and data are sound: a fault in the metadata
    // leaves no format fields behind.
    EXPECT_EQ(0u, r.frames);
    EXPECT_EQ(0, r.channels);
    EXPECT_EQ(0u, r.chunkCount);
    EXPECT_TRUE(read.tags.empty());
    EXPECT_EQ(r.fileSize, c.file.size());
}

// DataPastEnd claims 4000 bytes but has 40; its RIFF size, 4 + 24 + 8 + 4000 = 4036, agrees with
// the claim. BlockAlignWrong states 6 where 2 channels of 16 bits need 4, with a byte rate that
// matches the 6.
const RefusedCase kRefused[] = {
    {"NotRiff", Bytes(64, 'x'), CLIPWERK_LAYOUT_NOT_RIFF, ""},
    {"NoFmt", WaveBuilder().Data(PatternAudio(8)).Build(), CLIPWERK_LAYOUT_NO_FMT, ""},
    {"DataPastEnd",
     WaveBuilder().Fmt(kStereo).DataClaiming(4000, PatternAudio(40)).RiffSize(4036).Build(),
     CLIPWERK_LAYOUT_DATA_PAST_END, ""},
    {"BlockAlignWrong",
     WaveBuilder().Fmt({1, 2, 44100, 44100 * 6, 6, 16}).Data(PatternAudio(24)).Build(),
     CLIPWERK_LAYOUT_FORMAT, ""},
    {"CueCountsTooMany",
     [] {
         Bytes cue = CueBody({{1, 2}});
         // The count is the body's first field; it now says 5 points where one follows.
         SetU32(cue, 0, 5);
         return WaveBuilder().Fmt(kStereo).Data(PatternAudio(40)).Chunk("cue ", cue).Build();
     }(),
     CLIPWERK_LAYOUT_METADATA, "cue"},
};

INSTANTIATE_TEST_SUITE_P(Files, RefusedLayout, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveLayoutExport, RefusesBadArgumentsAndAMissingFile) {
    ClipwerkWaveLayoutRecord record{};
    record.size = sizeof record;
    EXPECT_EQ(E_POINTER, ClipwerkReadWaveLayout(nullptr, &record, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, ClipwerkReadWaveLayout("x.wav", nullptr, nullptr, nullptr));
    record.size = sizeof record - 1;
    EXPECT_EQ(E_INVALIDARG, ClipwerkReadWaveLayout("x.wav", &record, nullptr, nullptr));
    // Put back, or the call would be refused for its size before the missing file could matter.
    record.size = sizeof record;
    EXPECT_EQ(E_FAIL,
              ClipwerkReadWaveLayout(dir_.File("missing.wav").c_str(), &record, nullptr, nullptr));
    EXPECT_EQ(0, record.opened);
    EXPECT_NE(0, record.openError);
}

TEST_F(WaveLayoutExport, ANullSinkStillCountsTheTags) {
    const std::string path = dir_.File("file.wav");
    WriteFile(path, BroadcastWave());
    ClipwerkWaveLayoutRecord record{};
    record.size = sizeof record;
    // The sink is optional: without one the call succeeds and the record still has the number of
    // tags.
    ASSERT_EQ(S_OK, ClipwerkReadWaveLayout(path.c_str(), &record, nullptr, nullptr));
    EXPECT_EQ(2u, record.infoTagCount);
}

}  // namespace
}  // namespace clipwerk::test
