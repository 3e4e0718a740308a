// ClipwerkInspectWave's record carries what a caller needs to show a file without reading it
// itself: the format fields of a refused fmt chunk behind the one the jobs refuse, what the
// WAVE_FORMAT_EXTENSIBLE form adds, the ids a file holds in place of a WAVE header's, and what
// lies behind the audio (an ID3v1 tag, whole chunks, a chunk the file was cut inside, chunks
// behind the RIFF chunk). The format fields are checked against sox, the audio's extent against
// Python's wave module. The record says its size, so a caller's record is filled as far as it
// reaches and no further. A read that fails fails the verdict.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clipwerk/wave_check.h"
#include "platform/error_kind.h"
#include "platform/faults.h"
#include "tests/support/child_output.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

constexpr uint16_t kExtensible = 0xFFFE;
// The frame of a GUID that names an ordinary format tag, behind its first four bytes.
const Bytes kTagFrame = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

ClipwerkWaveInspection Inspect(const std::string& path, HRESULT expected = S_OK) {
    ClipwerkWaveInspection seen{};
    seen.size = sizeof seen;
    EXPECT_EQ(expected, ClipwerkInspectWave(path.c_str(), &seen)) << path;
    return seen;
}

std::string Id(const char (&id)[4]) { return std::string(id, 4); }

// An extensible fmt chunk's body: the PCM fields, then `extension` bytes of its additions
// (22 for all of them) behind a size field that says `declared`.
Bytes ExtensibleFmt(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t validBits,
                    uint32_t mask, const Bytes& guid, uint16_t declared = 22) {
    Bytes body;
    const uint16_t align = static_cast<uint16_t>(bits / 8 * channels);
    PutU16(body, kExtensible);
    PutU16(body, channels);
    PutU32(body, rate);
    PutU32(body, rate * align);
    PutU16(body, align);
    PutU16(body, bits);
    PutU16(body, declared);
    if (declared >= 22) {
        PutU16(body, validBits);
        PutU32(body, mask);
        body.insert(body.end(), guid.begin(), guid.end());
    }
    return body;
}

Bytes TagGuid(uint16_t tag) {
    Bytes guid;
    PutU32(guid, tag);
    guid.insert(guid.end(), kTagFrame.begin(), kTagFrame.end());
    return guid;
}

Bytes WithFmt(const Bytes& fmt, size_t audioBytes) {
    return WaveBuilder().Chunk("fmt ", fmt).Data(PatternAudio(audioBytes)).Build();
}

// A plain PCM header of 6 channels: the jobs stop at the channel count; the rest is read besides.
Bytes SixChannels() {
    PcmFormat six{1, 6, 48000, 48000 * 12, 12, 16};
    return WaveBuilder().Fmt(six).Data(PatternAudio(1200)).Build();
}

struct FormatCase {
    const char* name;
    Bytes file;
    int32_t verdict;
    uint16_t formatTag, channels;
    uint32_t sampleRate;
    uint16_t blockAlign, bitsPerSample;
    int32_t extensionRead;
    uint16_t validBits;
    uint32_t channelMask;
    int32_t tagged;
    uint16_t subFormatTag;
    uint32_t guidData1;
    const char* soxEncoding;  // what sox calls the samples; null where sox refuses the file
};

void PrintTo(const FormatCase& value, std::ostream* out) { *out << value.name; }

const Bytes kAmbisonic = {0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                          0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

const FormatCase kFormats[] = {
    {.name = "ExtensiblePcm24",
     .file = WithFmt(ExtensibleFmt(2, 48000, 24, 24, 3, TagGuid(1)), 600),
     .verdict = CLIPWERK_WAVE_FORMAT_TAG,
     .formatTag = kExtensible,
     .channels = 2,
     .sampleRate = 48000,
     .blockAlign = 6,
     .bitsPerSample = 24,
     .extensionRead = 1,
     .validBits = 24,
     .channelMask = 3,
     .tagged = 1,
     .subFormatTag = 1,
     .guidData1 = 1,
     .soxEncoding = "Signed Integer PCM"},
    {.name = "ExtensiblePcm24With20ValidBits",
     .file = WithFmt(ExtensibleFmt(2, 44100, 24, 20, 3, TagGuid(1)), 600),
     .verdict = CLIPWERK_WAVE_FORMAT_TAG,
     .formatTag = kExtensible,
     .channels = 2,
     .sampleRate = 44100,
     .blockAlign = 6,
     .bitsPerSample = 24,
     .extensionRead = 1,
     .validBits = 20,
     .channelMask = 3,
     .tagged = 1,
     .subFormatTag = 1,
     .guidData1 = 1,
     .soxEncoding = nullptr},
    {.name = "ExtensibleFloat",
     .file = WithFmt(ExtensibleFmt(1, 22050, 32, 32, 4, TagGuid(3)), 400),
     .verdict = CLIPWERK_WAVE_FORMAT_TAG,
     .formatTag = kExtensible,
     .channels = 1,
     .sampleRate = 22050,
     .blockAlign = 4,
     .bitsPerSample = 32,
     .extensionRead = 1,
     .validBits = 32,
     .channelMask = 4,
     .tagged = 1,
     .subFormatTag = 3,
     .guidData1 = 3,
     .soxEncoding = "Floating Point PCM"},
    {.name = "ExtensibleOfAnUntaggedGuid",
     .file = WithFmt(ExtensibleFmt(4, 48000, 16, 16, 0, kAmbisonic), 800),
     .verdict = CLIPWERK_WAVE_FORMAT_TAG,
     .formatTag = kExtensible,
     .channels = 4,
     .sampleRate = 48000,
     .blockAlign = 8,
     .bitsPerSample = 16,
     .extensionRead = 1,
     .validBits = 16,
     .channelMask = 0,
     .tagged = 0,
     .subFormatTag = 1,
     .guidData1 = 1,
     .soxEncoding = nullptr},
    {.name = "ExtensibleTooShortForItsAdditions",
     .file = WithFmt(ExtensibleFmt(2, 48000, 16, 16, 3, TagGuid(1), 0), 400),
     .verdict = CLIPWERK_WAVE_FORMAT_TAG,
     .formatTag = kExtensible,
     .channels = 2,
     .sampleRate = 48000,
     .blockAlign = 4,
     .bitsPerSample = 16,
     .extensionRead = 0,
     .validBits = 0,
     .channelMask = 0,
     .tagged = 0,
     .subFormatTag = 0,
     .guidData1 = 0,
     .soxEncoding = nullptr},
    {.name = "PlainPcmOfSixChannels",
     .file = SixChannels(),
     .verdict = CLIPWERK_WAVE_CHANNELS,
     .formatTag = 1,
     .channels = 6,
     .sampleRate = 48000,
     .blockAlign = 12,
     .bitsPerSample = 16,
     .extensionRead = 0,
     .validBits = 0,
     .channelMask = 0,
     .tagged = 0,
     .subFormatTag = 0,
     .guidData1 = 0,
     .soxEncoding = "Signed Integer PCM"},
};

class InspectFormat : public ::testing::TestWithParam<FormatCase> {
protected:
    TempDir dir_;
};

std::string Sox(const std::string& option, const std::string& path) {
    std::string text = RunChild({"soxi", option, path}).output;
    return text.substr(0, text.find('\n'));
}

// The fields of a refused fmt chunk come whole, the jobs' refusal aside, and agree with sox.
TEST_P(InspectFormat, HoldsTheWholeFormatChunk) {
    const FormatCase& param = GetParam();
    const std::string path = dir_.File("format.wav");
    WriteFile(path, param.file);
    const ClipwerkWaveInspection seen = Inspect(path);
    EXPECT_EQ(param.verdict, seen.verdict);
    EXPECT_EQ(36u, seen.fieldsEnd);
    EXPECT_EQ(param.formatTag, seen.formatTag);
    EXPECT_EQ(param.channels, seen.channels);
    EXPECT_EQ(param.sampleRate, seen.sampleRate);
    EXPECT_EQ(param.sampleRate * param.blockAlign, seen.avgBytesPerSec);
    EXPECT_EQ(param.blockAlign, seen.blockAlign);
    EXPECT_EQ(param.bitsPerSample, seen.bitsPerSample);
    EXPECT_EQ(param.extensionRead, seen.extensionRead);
    EXPECT_EQ(param.validBits, seen.validBitsPerSample);
    EXPECT_EQ(param.channelMask, seen.channelMask);
    EXPECT_EQ(param.tagged, seen.subFormatTagged);
    EXPECT_EQ(param.subFormatTag, seen.subFormatTag);
    EXPECT_EQ(param.guidData1, seen.subFormat.Data1);
    if (param.extensionRead != 0 && param.tagged != 0) {
        EXPECT_EQ(0, seen.subFormat.Data2);
        EXPECT_EQ(0x10, seen.subFormat.Data3);
        EXPECT_EQ(0, std::memcmp(seen.subFormat.Data4, kTagFrame.data() + 4, 8));
    }
    if (param.soxEncoding != nullptr) {
        EXPECT_EQ(std::to_string(param.channels), Sox("-c", path));
        EXPECT_EQ(std::to_string(param.sampleRate), Sox("-r", path));
        EXPECT_EQ(std::to_string(param.bitsPerSample), Sox("-b", path));
        EXPECT_EQ(param.soxEncoding, Sox("-e", path));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, InspectFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// What Python's wave module makes of the audio: its frame count, or -1 when it refuses the file.
long PythonFrames(const std::string& path) {
    const std::string text =
        RunChild({"python3", "-c",
                  "import sys, wave\ntry:\n    print(wave.open(sys.argv[1]).getnframes())\n"
                  "except Exception:\n    print(-1)",
                  path})
            .output;
    return std::stol(text);
}

Bytes List(size_t bytes) {
    // Made at its full length: a small vector grown in place draws false bounds warnings.
    Bytes body(bytes, 'x');
    std::memcpy(body.data(), "INFO", std::min<size_t>(bytes, 4));
    return body;
}

const Bytes kAudio = PatternAudio(4000);
constexpr uint64_t kDataPos = 44;  // behind a plain fmt chunk and the data chunk's header
constexpr uint64_t kAudioEnd = kDataPos + 4000;

// Audio and a LIST inside the RIFF chunk, whose size counts only the audio.
Bytes ListBehindRiff() {
    Bytes file = WaveBuilder().Fmt(PcmFormat::Stereo44k()).Data(kAudio).Build();
    const Bytes list = WaveBuilder().Chunk("LIST", List(30)).Build();
    file.insert(file.end(), list.begin() + 12, list.end());
    return file;
}

// A LIST whose header declares more than the file holds behind it.
Bytes CutList() {
    Bytes file =
        WaveBuilder().Fmt(PcmFormat::Stereo44k()).Data(kAudio).Chunk("LIST", List(60)).Build();
    file.resize(file.size() - 30);
    SetU32(file, 4, static_cast<uint32_t>(file.size() - 8));
    return file;
}

struct TailCase {
    const char* name;
    Bytes file;
    int32_t verdict;
    int32_t id3v1Tag;
    uint64_t tailEnd, tailChunksAt, tailChunks;
    const char* brokenId;  // "" when none
    uint64_t brokenAt;
    const char* chunkAfterRiff;  // "" when none
    uint64_t riffEnd;
    long pythonFrames;  // what Python's wave module counts, -1 where it refuses the file
};

void PrintTo(const TailCase& value, std::ostream* out) { *out << value.name; }

const TailCase kTails[] = {
    {.name = "NothingBehindTheAudio",
     .file = WaveBuilder().Fmt(PcmFormat::Stereo44k()).Data(kAudio).Build(),
     .verdict = CLIPWERK_WAVE_ACCEPTED,
     .id3v1Tag = 0,
     .tailEnd = kAudioEnd,
     .tailChunksAt = kAudioEnd,
     .tailChunks = 0,
     .brokenId = "",
     .brokenAt = 0,
     .chunkAfterRiff = "",
     .riffEnd = kAudioEnd,
     .pythonFrames = 1000},
    {.name = "Id3v1TagBehindTheRiffChunk",
     .file = WaveBuilder().Fmt(PcmFormat::Stereo44k()).Data(kAudio).Trailing(Id3v1Tag()).Build(),
     .verdict = CLIPWERK_WAVE_FILE_SIZE,
     .id3v1Tag = 1,
     .tailEnd = kAudioEnd,
     .tailChunksAt = kAudioEnd,
     .tailChunks = 0,
     .brokenId = "",
     .brokenAt = 0,
     .chunkAfterRiff = "",
     .riffEnd = kAudioEnd,
     .pythonFrames = 1000},
    {.name = "ListAndId3BehindTheAudio",
     .file = WaveBuilder()
                 .Fmt(PcmFormat::Stereo44k())
                 .Data(kAudio)
                 .Chunk("LIST", List(30))
                 .Chunk("id3 ", Bytes(11, 'i'))
                 .Build(),
     .verdict = CLIPWERK_WAVE_ACCEPTED,
     .id3v1Tag = 0,
     .tailEnd = kAudioEnd + 38 + 20,
     .tailChunksAt = kAudioEnd,
     .tailChunks = 2,
     .brokenId = "",
     .brokenAt = 0,
     .chunkAfterRiff = "",
     .riffEnd = kAudioEnd + 38 + 20,
     .pythonFrames = 1000},
    // A job that stopped before it wrote its sizes: the data size counts nothing, and the LIST
    // behind the audio is found by searching the end of the file, the tag left behind it.
    {.name = "ListFoundBehindAudioThatNoSizeCounts",
     .file = WaveBuilder()
                 .Fmt(PcmFormat::Stereo44k())
                 .DataClaiming(0, kAudio)
                 .Chunk("LIST", List(30))
                 .RiffSize(36)
                 .Trailing(Id3v1Tag())
                 .Build(),
     .verdict = CLIPWERK_WAVE_FILE_SIZE,
     .id3v1Tag = 1,
     .tailEnd = kAudioEnd + 38,
     .tailChunksAt = kAudioEnd,
     .tailChunks = 1,
     .brokenId = "",
     .brokenAt = 0,
     .chunkAfterRiff = "",
     .riffEnd = 44,
     .pythonFrames = 0},
    {.name = "ListCutShort",
     .file = CutList(),
     .verdict = CLIPWERK_WAVE_ACCEPTED,
     .id3v1Tag = 0,
     .tailEnd = kAudioEnd + 38,
     .tailChunksAt = kAudioEnd + 38,
     .tailChunks = 0,
     .brokenId = "LIST",
     .brokenAt = kAudioEnd,
     .chunkAfterRiff = "",
     .riffEnd = kAudioEnd + 38,
     .pythonFrames = 1000},
    {.name = "ListBehindTheRiffChunk",
     .file = ListBehindRiff(),
     .verdict = CLIPWERK_WAVE_FILE_SIZE,
     .id3v1Tag = 0,
     .tailEnd = kAudioEnd + 38,
     .tailChunksAt = kAudioEnd,
     .tailChunks = 1,
     .brokenId = "",
     .brokenAt = 0,
     .chunkAfterRiff = "LIST",
     .riffEnd = kAudioEnd,
     .pythonFrames = 1000},
};

class InspectTail : public ::testing::TestWithParam<TailCase> {
protected:
    TempDir dir_;
};

// What ends the file comes with the layout, and the audio it leaves agrees with Python's wave.
TEST_P(InspectTail, NamesWhatFollowsTheAudio) {
    const TailCase& param = GetParam();
    const std::string path = dir_.File("tail.wav");
    WriteFile(path, param.file);
    const ClipwerkWaveInspection seen = Inspect(path);
    EXPECT_EQ(param.verdict, seen.verdict);
    ASSERT_EQ(CLIPWERK_WAVE_ACCEPTED, seen.layoutVerdict);
    EXPECT_EQ(kDataPos, seen.dataPos);
    EXPECT_EQ(param.id3v1Tag, seen.id3v1Tag);
    EXPECT_EQ(param.tailEnd, seen.tailEnd);
    EXPECT_EQ(param.tailChunksAt, seen.tailChunksAt);
    EXPECT_EQ(param.tailChunks, seen.tailChunks);
    EXPECT_EQ(std::string(param.brokenId), Id(seen.brokenChunk.id).c_str());
    EXPECT_EQ(param.brokenAt, seen.brokenChunk.offset);
    EXPECT_EQ(std::string(param.chunkAfterRiff), Id(seen.chunkAfterRiff).c_str());
    EXPECT_EQ(param.riffEnd, seen.riffEnd);
    EXPECT_EQ(0, seen.tailReadFailed);
    EXPECT_EQ(param.pythonFrames, PythonFrames(path));
}

INSTANTIATE_TEST_SUITE_P(Tails, InspectTail, ::testing::ValuesIn(kTails),
                         [](const auto& info) { return std::string(info.param.name); });

struct HeadCase {
    const char* name;
    Bytes file;
    int32_t verdict;
    const char* riffId;
    const char* formType;
    const char* firstChunkId;
    uint32_t headBytes;
};

Bytes Replaced(Bytes file, size_t at, const char* id) {
    std::memcpy(file.data() + at, id, 4);
    return file;
}

const Bytes kPlain = WaveBuilder().Fmt(PcmFormat::Stereo44k()).Data(PatternAudio(400)).Build();

const HeadCase kHeads[] = {
    {.name = "Rf64",
     .file = Replaced(kPlain, 0, "RF64"),
     .verdict = CLIPWERK_WAVE_NOT_RIFF,
     .riffId = "RF64",
     .formType = "WAVE",
     .firstChunkId = "fmt ",
     .headBytes = 60},
    {.name = "Avi",
     .file = Replaced(kPlain, 8, "AVI "),
     .verdict = CLIPWERK_WAVE_NOT_WAVE,
     .riffId = "RIFF",
     .formType = "AVI ",
     .firstChunkId = "fmt ",
     .headBytes = 60},
    {.name = "JunkFirst",
     .file = Replaced(kPlain, 12, "JUNK"),
     .verdict = CLIPWERK_WAVE_NOT_FMT,
     .riffId = "RIFF",
     .formType = "WAVE",
     .firstChunkId = "JUNK",
     .headBytes = 60},
    // The ids past the file's end are zeros, not what a longer file would hold.
    {.name = "TenBytes",
     .file = Bytes(kPlain.begin(), kPlain.begin() + 10),
     .verdict = CLIPWERK_WAVE_FILE_SIZE,
     .riffId = "RIFF",
     .formType = "WA\0\0",
     .firstChunkId = "\0\0\0\0",
     .headBytes = 10},
};

// The ids a file holds where a WAVE header's belong, so that a refusal can name them.
TEST(InspectHead, KeepsTheIdsInPlaceOfAWaveHeaders) {
    for (const HeadCase& param : kHeads) {
        SCOPED_TRACE(param.name);
        TempDir dir;
        WriteFile(dir.File("head.wav"), param.file);
        const ClipwerkWaveInspection seen = Inspect(dir.File("head.wav"));
        EXPECT_EQ(param.verdict, seen.verdict);
        EXPECT_EQ(param.headBytes, seen.headBytes);
        EXPECT_EQ(0, std::memcmp(param.riffId, seen.riffId, 4));
        EXPECT_EQ(0, std::memcmp(param.formType, seen.formType, 4));
        EXPECT_EQ(0, std::memcmp(param.firstChunkId, seen.firstChunkId, 4));
    }
}

// A file that ends inside the header of the chunk behind the last one met names that chunk.
TEST(InspectHead, NamesTheChunkWhoseHeaderTheFileEndsIn) {
    TempDir dir;
    Bytes file = WaveBuilder().Fmt(PcmFormat::Stereo44k()).Chunk("LIST", List(5)).Build();
    const Bytes cut = {'c', 'u', 'e', ' ', 0x10};
    file.insert(file.end(), cut.begin(), cut.end());
    SetU32(file, 4, static_cast<uint32_t>(file.size() - 8));
    WriteFile(dir.File("cut.wav"), file);
    const ClipwerkWaveInspection seen = Inspect(dir.File("cut.wav"));
    EXPECT_EQ(CLIPWERK_WAVE_NO_DATA, seen.verdict);
    EXPECT_EQ("cue ", Id(seen.cutChunkId));
    EXPECT_EQ("LIST", Id(seen.lastChunk.id));
}

bool ReadFailure(int32_t verdict) {
    return verdict == CLIPWERK_WAVE_READ_FAILED || verdict == CLIPWERK_WAVE_SEEK_FAILED;
}

// Every failed file operation of an inspection whose file must be searched at its end (larger
// than one buffer, so that the search reads the file again) fails the inspection with the
// system's code: the open, the jobs' reading, the reading of its layout (its length is wrong) or
// the reads behind the header. None passes for a file that holds less.
TEST(InspectFaults, AFailedReadFailsTheVerdict) {
    TempDir dir;
    const std::string path = dir.File("searched.wav");
    const Bytes audio = PatternAudio(200000);
    WriteFile(path, WaveBuilder()
                        .Fmt(PcmFormat::Stereo44k())
                        .DataClaiming(0, audio)
                        .Chunk("LIST", List(30))
                        .RiffSize(36)
                        .Trailing(Id3v1Tag())
                        .Build());
    const int io = platform::NativeError(platform::ErrorKind::kIo);
    bool tailFailed = false;
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        ClipwerkWaveInspection seen{};
        seen.size = sizeof seen;
        platform::faults::Arm(n, platform::faults::Kind::kFail, platform::ErrorKind::kIo);
        const HRESULT result = ClipwerkInspectWave(path.c_str(), &seen);
        const bool reached = platform::faults::Count() >= n;
        platform::faults::Disarm();
        if (!reached) {
            EXPECT_EQ(S_OK, result);
            EXPECT_EQ(CLIPWERK_WAVE_FILE_SIZE, seen.verdict);
            EXPECT_EQ(kDataPos + audio.size(), seen.tailChunksAt);
            break;
        }
        if (result == E_FAIL) {
            EXPECT_EQ(io, seen.openError);
            continue;
        }
        ASSERT_EQ(S_OK, result);
        if (ReadFailure(seen.verdict)) {
            EXPECT_EQ(io, seen.detail);
        } else {
            EXPECT_TRUE(ReadFailure(seen.layoutVerdict)) << seen.verdict;
            EXPECT_EQ(io, seen.layoutDetail);
        }
        tailFailed = tailFailed || seen.tailReadFailed != 0;
    }
    EXPECT_TRUE(tailFailed) << "no failure reached the search of the file's end";
}

// The caller's record is filled as far as its size reaches; one too small for the first sized
// record is refused untouched.
TEST(InspectSize, FillsNoMoreThanTheCallerSays) {
    TempDir dir;
    WriteFile(dir.File("a.wav"), kPlain);
    struct Larger {
        ClipwerkWaveInspection record;
        uint8_t beyond[16];
    } larger;
    std::memset(&larger, 0xA5, sizeof larger);
    larger.record.size = sizeof larger;
    ASSERT_EQ(S_OK, ClipwerkInspectWave(dir.File("a.wav").c_str(), &larger.record));
    EXPECT_EQ(sizeof(ClipwerkWaveInspection), larger.record.size);
    EXPECT_EQ(CLIPWERK_WAVE_ACCEPTED, larger.record.verdict);
    EXPECT_EQ(kPlain.size(), larger.record.tailEnd);
    for (const uint8_t byte : larger.beyond) {
        EXPECT_EQ(0xA5, byte);
    }

    for (const uint32_t size : {0u, 4u, uint32_t(offsetof(ClipwerkWaveInspection, tailError))}) {
        ClipwerkWaveInspection small;
        std::memset(&small, 0xA5, sizeof small);
        small.size = size;
        EXPECT_EQ(E_INVALIDARG, ClipwerkInspectWave(dir.File("a.wav").c_str(), &small)) << size;
        EXPECT_EQ(size, small.size);
        EXPECT_EQ(int32_t(0xA5A5A5A5), small.opened);
    }
}

}  // namespace
}  // namespace clipwerk::test
