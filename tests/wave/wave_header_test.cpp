// The header reader over crafted files: what it accepts with its positions and fields, what it
// rejects with which line, on bytes and through a file, and that no input can hang or break it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "platform/faults.h"
#include "platform/file.h"
#include "tests/support/native_codes.h"
#include "tests/support/probe_clipwerk.h"
#include "tests/support/test_env.h"
#include "wave/byte_source.h"
#include "wave/chunks_behind.h"
#include "wave/header_reader.h"

namespace clipwerk::test {
namespace {

using wave::HeaderFault;
using wave::HeaderPositions;
using wave::WaveFormatInfo;

// The check logs this prefix in front of each reason. Case rows hold only the reason, and the
// tests join the two, so a changed prefix is edited here alone.
const std::string kCheck = "CClipwerk::CheckWaveFormat() is failed by ";
// The caller's own line, logged after the check's line. 0x80004005 is E_FAIL, the result the check
// hands back.
const std::string kDivideLine =
    "CClipwerk::InitMultiDivideWave() is failed by CheckWaveFormat() 0x80004005";

// Overwrites four bytes in place, lowest byte first: 0x80000000 at offset 40 leaves 00 00 00 80 in
// bytes 40 to 43. Because at() throws past the end, callers make sure that offset + 4 fits; a
// short buffer fails the test instead of being written beyond its end.
void SetU32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

// What the reader makes of bytes in memory.
struct MemoryRead {
    wave::HeaderVerdict verdict;
    WaveFormatInfo info{};
    HeaderPositions positions;
    // Where the source stands once the reader is done. For an accepted header this must be the
    // first audio byte.
    uint64_t endPosition = 0;
};

MemoryRead ReadBytes(const Bytes& bytes) {
    MemoryRead read;
    wave::MemoryByteSource source(bytes);
    read.verdict = wave::ReadWaveHeader(source, &read.info, &read.positions);
    // A skip of zero bytes moves nothing and only reports the current position, so it has to come
    // after the read.
    source.Skip(0, &read.endPosition);
    return read;
}

// The three position tables of one input, as a preparation allocates them.
void GiveOneEntryTables(ProbeClipwerk& probe) {
    probe.m_pRiffSizePos = static_cast<uint32_t*>(std::calloc(1, sizeof(uint32_t)));
    probe.m_pDataSizePos = static_cast<uint32_t*>(std::calloc(1, sizeof(uint32_t)));
    probe.m_pDataPos = static_cast<uint32_t*>(std::calloc(1, sizeof(uint32_t)));
}

// What the object's check makes of the same bytes in a file.
struct FileRead {
    // Starts as a code that no test expects, so a result that was never filled in matches neither
    // S_OK nor E_FAIL.
    HRESULT result = E_UNEXPECTED;
    WaveFormatInfo info{};
    HeaderPositions positions;
    uint64_t endPosition = 0;
    std::vector<std::string> lines;
};

// Rewrites the same input.wav in dir at each call and returns copies of everything, because the
// probe and its tables do not outlive the call. The caller owns the log capture, which lets one
// capture serve thousands of inputs.
FileRead CheckFile(const TempDir& dir, const LogCapture& log, const Bytes& bytes) {
    const std::string path = dir.File("input.wav");
    WriteFile(path, bytes);
    // Drops the lines of earlier calls, so that read.lines holds what this one check logged.
    log.Clear();
    FileRead read;
    ProbeClipwerk probe;
    GiveOneEntryTables(probe);
    platform::File file;
    // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_TRUE(file.Open(path, platform::Access::kRead, platform::Share::kRead,
                          platform::Disposition::kOpenExisting));
    read.result = probe.CheckWaveFormat(file, read.info, 0);
    read.positions = {probe.m_pRiffSizePos[0], probe.m_pDataSizePos[0], probe.m_pDataPos[0]};
    // As in ReadBytes, a move by zero asks for the position without changing it.
    file.SeekRelative(0, &read.endPosition);
    read.lines = log.Lines();
    return read;
}

// The values a row expects in WaveFormatInfo. Rows fill it by position, as in {2, 44100, 176400,
// 4, 16, 18}, where the fifth number is the data size and the sixth the fmt size. Put a new field
// at the end, or existing rows will shift without an error.
struct Fields {
    int16_t channels = 0;
    uint32_t rate = 0;
    uint32_t avgBytes = 0;
    int16_t blockAlign = 0;
    uint32_t dataSize = 0;
    // Signed like the number it is compared with; 16 is the size of a plain PCM fmt body, so only
    // rows with a longer fmt chunk set it.
    int32_t fmtSize = 16;
    uint32_t factSize = 0;
    uint32_t sampleLength = 0;
};

// One crafted file and what must come of it. Rows name their members, and C++ wants those names in
// the order of declaration, so moving a member here means moving it in each row.
struct HeaderCase {
    const char* name;
    std::function<Bytes()> make;
    HeaderFault fault;
    std::string line;       // logged by the check when rejected, without its prefix
    HeaderPositions where;  // when accepted
    Fields fields;          // when accepted
};

// gtest finds this by its name and argument type. Without it a failing case would be printed as a
// dump of the struct's bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// 16 bytes, which is the data size in kStereoFields and in the rows whose data chunk states its
// true length.
const Bytes kAudio = PatternAudio(16);
const PcmFormat kStereo = PcmFormat::Stereo44k();
// 44100 frames of 4 bytes make the 176400 bytes per second.
const Fields kStereoFields{2, 44100, 176400, 4, 16};

Bytes Padded(size_t size) { return Bytes(size, 'x'); }

// The table behind both parameterised suites. Offsets follow from the layout: the RIFF size is at
// 4, the fmt id at 12, its body at 20 and, with a 16-byte body, the next chunk id at 36. A data
// chunk there has its size at 40 and its audio at 44. Chunks in between push both back by 8 plus
// their body, so a 4-byte fact gives 52 and 56.
std::vector<HeaderCase> HeaderCases() {
    return {
        {.name = "Canonical",
         .make = [] { return CanonicalWave(kStereo, kAudio); },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 40, 44},
         .fields = kStereoFields},
        {.name = "FmtSize18",
         .make = [] { return WaveBuilder().Fmt(kStereo, 2).Data(kAudio).Build(); },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 42, 46},
         .fields = {2, 44100, 176400, 4, 16, 18}},
        {.name = "FactChunk",
         .make = [] { return WaveBuilder().Fmt(kStereo).Fact(4).Data(kAudio).Build(); },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 52, 56},
         .fields = {2, 44100, 176400, 4, 16, 16, 4, 4}},
        {.name = "FactOfSize8WalkedBySize",
         .make =
             [] {
                 // An 8-byte fact body: the first word, 77, must come back as the sample length,
                 // and the second must be stepped over. The chunk takes 16 bytes, so data's id is
                 // at 52, its size at 56 and its audio at 60. A walk that assumed 4 bytes would
                 // look for an id at 48 and find the second word.
                 Bytes body;
                 PutU32(body, 77);
                 PutU32(body, 0xDEADBEEF);
                 return WaveBuilder().Fmt(kStereo).Chunk("fact", body).Data(kAudio).Build();
             },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 56, 60},
         .fields = {2, 44100, 176400, 4, 16, 16, 8, 77}},
        {.name = "List26",
         .make =
             [] {
                 return WaveBuilder().Fmt(kStereo).Chunk("LIST", Padded(26)).Data(kAudio).Build();
             },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 74, 78},
         .fields = kStereoFields},
        {.name = "ListOddWithPad",
         .make =
             [] {
                 // 25 bytes and a pad take as much room as the 26 bytes of List26, hence the same
                 // positions, 74 and 78.
                 return WaveBuilder()
                     .Fmt(kStereo)
                     .Chunk("LIST", Padded(25), true)
                     .Data(kAudio)
                     .Build();
             },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 74, 78},
         .fields = kStereoFields},
        {.name = "ListOddWithoutPad",
         .make =
             [] {
                 // Without the pad the data id directly follows the odd body, one byte earlier
                 // than in the padded row: 73 and 77. The reader must cope with both forms.
                 return WaveBuilder()
                     .Fmt(kStereo)
                     .Chunk("LIST", Padded(25), false)
                     .Data(kAudio)
                     .Build();
             },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 73, 77},
         .fields = kStereoFields},
        {.name = "OddFmtWithPad",
         .make =
             [] {
                 // A 17-byte fmt body fills offsets 20 to 36, so the pad goes in at 37 and moves
                 // the data id to 38, its size to 42 and the audio to 46.
                 Bytes bytes = WaveBuilder().Fmt(kStereo, 1).Data(kAudio).Build();
                 bytes.insert(bytes.begin() + 37, 0);
                 // The inserted byte made the file one longer than its RIFF size says. Without
                 // this the case would end as a file size fault before reaching the pad.
                 SetU32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
                 return bytes;
             },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 42, 46},
         .fields = {2, 44100, 176400, 4, 16, 17}},
        {.name = "OddFmtWithoutPad",
         .make = [] { return WaveBuilder().Fmt(kStereo, 1).Data(kAudio).Build(); },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 41, 45},
         .fields = {2, 44100, 176400, 4, 16, 17}},
        {.name = "MonoBlockAlign4",
         .make =
             [] {
                 // Four bytes per frame do not fit one 16-bit channel, yet the header is accepted:
                 // channels and alignment are each checked alone, not against each other. The next
                 // row is the reverse, stereo with 2, and also shows that a byte rate of 0 passes
                 // and is reported as it stands.
                 return CanonicalWave({1, 1, 44100, 176400, 4, 16}, kAudio);
             },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 40, 44},
         .fields = {1, 44100, 176400, 4, 16}},
        {.name = "StereoBlockAlign2",
         .make =
             [] {
                 return CanonicalWave({1, 2, 22050, 0, 2, 16}, kAudio);
             },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 40, 44},
         .fields = {2, 22050, 0, 2, 16}},
        {.name = "DataLargerThanFile",
         .make = [] { return WaveBuilder().Fmt(kStereo).DataClaiming(1000000, kAudio).Build(); },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 40, 44},
         .fields = {2, 44100, 176400, 4, 1000000}},
        {.name = "HugeDataSizeIsNoChunkToSkip",
         .make =
             [] { return WaveBuilder().Fmt(kStereo).DataClaiming(0xFFFFFFF0u, kAudio).Build(); },
         .fault = HeaderFault::kNone,
         .line = "",
         .where = {4, 40, 44},
         .fields = {2, 44100, 176400, 4, 0xFFFFFFF0u}},
        {.name = "NotRiff",
         .make =
             [] {
                 // Changes only the last letter of the id, so a comparison of fewer than four
                 // bytes would let it through.
                 Bytes bytes = CanonicalWave(kStereo, kAudio);
                 bytes[3] = 'X';
                 return bytes;
             },
         .fault = HeaderFault::kNotRiff,
         .line = "NotFound RIFF",
         .where = {},
         .fields = {}},
        {.name = "BytesAfterRiffChunk",
         .make =
             [] {
                 // The two trailing bytes are outside the RIFF size, so the file is longer than
                 // that size plus 8. The reader wants the two to agree exactly.
                 return WaveBuilder().Fmt(kStereo).Data(kAudio).Trailing({0, 0}).Build();
             },
         .fault = HeaderFault::kFileSize,
         .line = "InvalidFileSize",
         .where = {},
         .fields = {}},
        {.name = "NotWave",
         .make =
             [] {
                 Bytes bytes = CanonicalWave(kStereo, kAudio);
                 std::memcpy(bytes.data() + 8, "AVI ", 4);
                 return bytes;
             },
         .fault = HeaderFault::kNotWave,
         .line = "NotFound WAVE",
         .where = {},
         .fields = {}},
        {.name = "JunkBeforeFmt",
         .make =
             [] {
                 // The fmt chunk has to come first, at offset 12. Other chunks are walked over
                 // only behind it.
                 return WaveBuilder().Chunk("JUNK", Padded(4)).Fmt(kStereo).Data(kAudio).Build();
             },
         .fault = HeaderFault::kNotFmt,
         .line = "NotFound fmt",
         .where = {},
         .fields = {}},
        {.name = "FormatTagFloat",
         .make =
             [] {
                 return CanonicalWave({3, 2, 44100, 352800, 8, 32}, kAudio);
             },
         .fault = HeaderFault::kFormatTag,
         .line = "InvalidFormatId",
         .where = {},
         .fields = {}},
        {.name = "FormatTagExtensible",
         .make =
             [] {
                 // Apart from the tag these are the numbers of 16-bit stereo, so it is the tag
                 // alone that gets the file rejected, whatever the 22 extra bytes hold.
                 return WaveBuilder()
                     .Fmt({0xFFFE, 2, 44100, 176400, 4, 16}, 22)
                     .Data(kAudio)
                     .Build();
             },
         .fault = HeaderFault::kFormatTag,
         .line = "InvalidFormatId",
         .where = {},
         .fields = {}},
        {.name = "SixChannels",
         .make =
             [] {
                 return CanonicalWave({1, 6, 48000, 576000, 12, 16}, kAudio);
             },
         .fault = HeaderFault::kChannels,
         .line = "InvalidChannel &d",
         .where = {},
         .fields = {}},
        {.name = "EightBitMono",
         .make =
             [] {
                 // Both the alignment of 1 and the 8 bits are unacceptable. The expected line
                 // names the alignment, which fixes the order of the two checks.
                 return CanonicalWave({1, 1, 8000, 8000, 1, 8}, kAudio);
             },
         .fault = HeaderFault::kBlockAlign,
         .line = "InvalidBlockSize 1",
         .where = {},
         .fields = {}},
        {.name = "EightBitStereo",
         .make =
             [] {
                 // An alignment of 2 is accepted, so here the 8 bits are what the reader stops at.
                 return CanonicalWave({1, 2, 8000, 16000, 2, 8}, kAudio);
             },
         .fault = HeaderFault::kBitsPerSample,
         .line = "InvalidBitsPerSample 8",
         .where = {},
         .fields = {}},
        {.name = "TwentyFourBitMono",
         .make =
             [] {
                 return CanonicalWave({1, 1, 48000, 144000, 3, 24}, kAudio);
             },
         .fault = HeaderFault::kBlockAlign,
         .line = "InvalidBlockSize 3",
         .where = {},
         .fields = {}},
        {.name = "BitsPrintedSigned",
         .make =
             [] {
                 // 0xFFFF is printed as the signed 16-bit value -1, not as 65535.
                 return CanonicalWave({1, 2, 8000, 16000, 4, 0xFFFF}, kAudio);
             },
         .fault = HeaderFault::kBitsPerSample,
         .line = "InvalidBitsPerSample -1",
         .where = {},
         .fields = {}},
        {.name = "NoDataChunk",
         .make = [] { return WaveBuilder().Fmt(kStereo).Chunk("LIST", Padded(8)).Build(); },
         .fault = HeaderFault::kNoData,
         .line = "NotFound data",
         .where = {},
         .fields = {}},
        {.name = "DataIdInOtherCase",
         .make = [] { return WaveBuilder().Fmt(kStereo).Chunk("DATA", kAudio).Build(); },
         .fault = HeaderFault::kNoData,
         .line = "NotFound data",
         .where = {},
         .fields = {}},
        {.name = "ChunkOf2To31Bytes",
         .make =
             [] {
                 // The LIST id is at 36, so its size field is at 40. 2^31 is the smallest size
                 // that no longer fits a signed 32-bit distance, and the log shows it unsigned, as
                 // 2147483648.
                 Bytes bytes =
                     WaveBuilder().Fmt(kStereo).Chunk("LIST", Padded(4)).Data(kAudio).Build();
                 SetU32(bytes, 40, 0x80000000u);
                 return bytes;
             },
         .fault = HeaderFault::kChunkTooLarge,
         .line = "InvalidChunk 2147483648",
         .where = {},
         .fields = {}},
        {.name = "FactOf2To31Bytes",
         .make =
             [] {
                 // The fact chunk is held to the same bound as the chunks that are merely skipped.
                 // Its size field is also at 40, behind the id at 36.
                 Bytes bytes = WaveBuilder().Fmt(kStereo).Fact(4).Data(kAudio).Build();
                 SetU32(bytes, 40, 0xFFFFFFFFu);
                 return bytes;
             },
         .fault = HeaderFault::kChunkTooLarge,
         .line = "InvalidChunk 4294967295",
         .where = {},
         .fields = {}},
        {.name = "FmtBeforeStartOfFile",
         .make =
             [] {
                 // Offset 16 is the fmt size, which is taken as signed: 0x80000000 is -2147483648.
                 // The move past the fmt body therefore aims before the start of the file, and it
                 // is the seek that fails, not the bound on chunk sizes.
                 Bytes bytes = CanonicalWave(kStereo, kAudio);
                 SetU32(bytes, 16, 0x80000000u);
                 return bytes;
             },
         .fault = HeaderFault::kSeekFailed,
         .line = Failed("SetFilePointer()", kBadSeekCode),
         .where = {},
         .fields = {}},
    };
}

class HeaderTable : public ::testing::TestWithParam<HeaderCase> {};

// Compares the whole record of an accepted header. The tag and the bits are constants here because
// a header with a tag other than 1 or with other than 16 bits is rejected. A canonical file of 44
// + 16 = 60 bytes must state a RIFF size of 52.
void ExpectFields(const WaveFormatInfo& info, const Fields& want, size_t fileSize) {
    EXPECT_EQ(0, std::memcmp(info.szRiff, "RIFF", 4));
    EXPECT_EQ(fileSize - 8, info.dwRiffSize);
    EXPECT_EQ(0, std::memcmp(info.szWave, "WAVE", 4));
    EXPECT_EQ(0, std::memcmp(info.szFmt, "fmt ", 4));
    EXPECT_EQ(want.fmtSize, info.dwFmtSize);
    EXPECT_EQ(1, info.wFormatTag);
    EXPECT_EQ(want.channels, info.nChannels);
    EXPECT_EQ(want.rate, info.nSamplesPerSec);
    EXPECT_EQ(want.avgBytes, info.nAvgBytesPerSec);
    EXPECT_EQ(want.blockAlign, info.nBlockAlign);
    EXPECT_EQ(16, info.wBitsPerSample);
    EXPECT_EQ(want.factSize, info.dwFactSize);
    EXPECT_EQ(want.sampleLength, info.dwSampleLength);
    EXPECT_EQ(want.dataSize, info.dwDataSize);
}

void ExpectPositions(const HeaderPositions& want, const HeaderPositions& got) {
    EXPECT_EQ(want.riffSize, got.riffSize);
    EXPECT_EQ(want.dataSize, got.dataSize);
    EXPECT_EQ(want.data, got.data);
}

TEST_P(HeaderTable, BytesGiveTheVerdictPositionsAndFields) {
    const HeaderCase& c = GetParam();
    const Bytes bytes = c.make();
    const MemoryRead read = ReadBytes(bytes);
    // Stops the case on a wrong verdict, since positions and fields mean nothing then.
    ASSERT_EQ(c.fault, read.verdict.fault) << "detail " << read.verdict.detail;
    if (c.fault == HeaderFault::kNone) {
        ExpectPositions(c.where, read.positions);
        ExpectFields(read.info, c.fields, bytes.size());
        EXPECT_EQ(c.where.data, read.endPosition);
    }
}

// The same rows through a real file. An accepted header must leave the log empty and a rejected
// one exactly one line, so an extra line fails as surely as a missing one.
TEST_P(HeaderTable, FileCheckLogsItsOwnLine) {
    const HeaderCase& c = GetParam();
    TempDir dir;
    LogCapture log(dir);
    const Bytes bytes = c.make();
    const FileRead read = CheckFile(dir, log, bytes);
    if (c.fault == HeaderFault::kNone) {
        ASSERT_EQ(S_OK, read.result) << ::testing::PrintToString(read.lines);
        EXPECT_TRUE(read.lines.empty());
        ExpectPositions(c.where, read.positions);
        ExpectFields(read.info, c.fields, bytes.size());
        EXPECT_EQ(c.where.data, read.endPosition);
    } else {
        EXPECT_EQ(E_FAIL, read.result);
        EXPECT_EQ(std::vector<std::string>{kCheck + c.line}, read.lines);
    }
}

class RejectedHeader : public ::testing::TestWithParam<HeaderCase> {};

// Takes the rejected rows through the public call. The check's line must come before the caller's,
// and no output file may be left behind, so the header has to be judged before an output is
// created.
TEST_P(RejectedHeader, FailsTheDividePreparationWithBothLines) {
    const HeaderCase& c = GetParam();
    TempDir dir;
    LogCapture log(dir);
    const std::string source = dir.File("source.wav");
    WriteFile(source, c.make());
    ObjectRef object;
    Bstr in(source);
    BstrArray outputs({dir.File("out.wav")});
    ULONG lengths[] = {0};
    EXPECT_EQ(E_FAIL, object->InitMultiDivideWave(in.get(), 1, outputs.data(), lengths));
    EXPECT_EQ((std::vector<std::string>{kCheck + c.line, kDivideLine}), log.Lines());
    EXPECT_FALSE(FileExists(dir.File("out.wav")));
}

// Picks the failing rows out of the one table, so a new rejected row is tested through the divide
// call without further work.
std::vector<HeaderCase> RejectedCases() {
    std::vector<HeaderCase> rejected;
    for (const HeaderCase& c : HeaderCases()) {
        if (c.fault != HeaderFault::kNone) {
            rejected.push_back(c);
        }
    }
    return rejected;
}

// gtest builds test names from this and wants them unique and made of letters and digits, so the
// name of a new row has to keep to that.
std::string CaseName(const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Crafted, HeaderTable, ::testing::ValuesIn(HeaderCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Crafted, RejectedHeader, ::testing::ValuesIn(RejectedCases()), CaseName);

// A file 4 GiB longer than its RIFF size says: only its low 32 bits would match.
TEST(HeaderFileSize, IsComparedInFull) {
    TempDir dir;
    LogCapture log(dir);
    const std::string path = dir.File("long.wav");
    WriteFile(path, CanonicalWave(kStereo, kAudio));
    // The 60-byte file becomes 4294967356 bytes long, while its RIFF size still promises 60. Cut
    // to 32 bits, both are 60. The 1 is 64 bits wide because shifting a plain int by 32 is
    // undefined.
    ASSERT_EQ("", GrowFile(path, (uint64_t{1} << 32) + FileSize(path)));
    ProbeClipwerk probe;
    GiveOneEntryTables(probe);
    platform::File file;
    ASSERT_TRUE(file.Open(path, platform::Access::kRead, platform::Share::kRead,
                          platform::Disposition::kOpenExisting));
    WaveFormatInfo info{};
    EXPECT_EQ(E_FAIL, probe.CheckWaveFormat(file, info, 0));
    EXPECT_EQ(std::vector<std::string>{kCheck + "InvalidFileSize"}, log.Lines());
}

// Every chunk kind the walk meets, so that a cut lands in each of them.
Bytes RichHeaderFile() {
    return WaveBuilder()
        .Fmt(PcmFormat::Mono(22050), 2)
        .Fact(8)
        .Chunk("LIST", Padded(9))
        .Data(PatternAudio(8))
        .Build();
}

TEST(HeaderTruncation, EveryCutInsideTheHeaderIsRejected) {
    TempDir dir;
    LogCapture log(dir);
    const Bytes whole = RichHeaderFile();
    const MemoryRead full = ReadBytes(whole);
    ASSERT_TRUE(full.verdict.accepted());
    // Ends before the first audio byte: a file cut exactly there still has its whole header.
    for (size_t cut = 0; cut < full.positions.data; ++cut) {
        Bytes cutBytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
        // As cut, and with its RIFF size made to fit, so that the walk gets as far as the bytes go.
        Bytes fitted = cutBytes;
        // Below 8 bytes there is no complete size field to correct, and both variants are the same
        // bytes.
        if (cut >= 8) {
            SetU32(fitted, 4, static_cast<uint32_t>(cut - 8));
        }
        // The cut without a corrected size can already fail on the file size, so it says little
        // about the walk. The fitted one passes that comparison and shows how the later reads deal
        // with the end of the bytes.
        for (const Bytes* bytes : {&cutBytes, &fitted}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + (bytes == &fitted ? " fitted" : ""));
            EXPECT_FALSE(ReadBytes(*bytes).verdict.accepted());
            const FileRead read = CheckFile(dir, log, *bytes);
            EXPECT_EQ(E_FAIL, read.result);
            ASSERT_EQ(1u, read.lines.size());
            // A search that may match only at position 0, in other words a test for the prefix.
            // Which reason follows is left open here; the next test pins it down for chosen cuts.
            EXPECT_EQ(0u, read.lines[0].rfind(kCheck, 0)) << read.lines[0];
        }
    }
}

// A fitted cut passes the size comparison, so the verdict names the first field that is gone. At
// 20 the fmt header is whole but the tag is missing; at 34 the alignment is there but the bits are
// not. At 38 half of the data id is left, and at 42 the id with half its size: both count as no
// data chunk.
TEST(HeaderTruncation, FittedCutsFailAtTheFieldTheyRemove) {
    const Bytes whole = CanonicalWave(kStereo, kAudio);
    struct Cut {
        size_t at;
        HeaderFault fault;
    };
    const std::vector<Cut> cuts = {
        {12, HeaderFault::kNotFmt},        {20, HeaderFault::kFormatTag},
        {22, HeaderFault::kChannels},      {32, HeaderFault::kBlockAlign},
        {34, HeaderFault::kBitsPerSample}, {36, HeaderFault::kNoData},
        {38, HeaderFault::kNoData},        {42, HeaderFault::kNoData},
    };
    for (const Cut& cut : cuts) {
        Bytes bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut.at));
        SetU32(bytes, 4, static_cast<uint32_t>(cut.at - 8));
        EXPECT_EQ(cut.fault, ReadBytes(bytes).verdict.fault) << "cut at " << cut.at;
    }
}

// Each file operation of the check failing in turn: the check ends with that operation's line.
TEST(HeaderFileFaults, EveryFailingOperationEndsTheCheckWithItsLine) {
    TempDir dir;
    LogCapture log(dir);
    const Bytes bytes = RichHeaderFile();
    // EIO is 5, the number at the end of both lines.
    const std::vector<std::string> allowed = {kCheck + "ReadFile() 5",
                                              kCheck + "SetFilePointer() 5"};
    bool sawSeek = false;
    uint64_t n = 1;
    for (;; ++n) {
        // Ends the loop if the fault keeps being hit, which would otherwise go on for ever.
        ASSERT_LT(n, 100u) << "the check never got through";
        const std::string path = dir.File("input.wav");
        WriteFile(path, bytes);
        ProbeClipwerk probe;
        GiveOneEntryTables(probe);
        platform::File file;
        ASSERT_TRUE(file.Open(path, platform::Access::kRead, platform::Share::kRead,
                              platform::Disposition::kOpenExisting));
        WaveFormatInfo info{};
        log.Clear();
        // Armed after the file is open and disarmed right after the check, so that the test's own
        // file work is not made to fail.
        platform::faults::Arm(n, platform::faults::Kind::kFail, EIO);
        const HRESULT result = probe.CheckWaveFormat(file, info, 0);
        // Has to be read before Disarm. A count below n means that the check finished without
        // reaching the operation that was to fail.
        const bool hit = platform::faults::Count() >= n;
        platform::faults::Disarm();
        const std::vector<std::string> lines = log.Lines();
        if (!hit) {
            EXPECT_EQ(S_OK, result);
            EXPECT_TRUE(lines.empty());
            break;
        }
        SCOPED_TRACE("operation " + std::to_string(n));
        EXPECT_EQ(E_FAIL, result);
        ASSERT_EQ(1u, lines.size());
        EXPECT_TRUE(lines[0] == allowed[0] || lines[0] == allowed[1]) << lines[0];
        sawSeek = sawSeek || lines[0] == allowed[1];
    }
    EXPECT_TRUE(sawSeek);
    // n is now one more than the number of operations in a full check, so more than 15 means at
    // least 15 of them were made to fail. With sawSeek it guards against a loop that ended early
    // and proved little.
    EXPECT_GT(n, 15u);
}

// Random bytes and mutations of valid files: the reader always ends, reads the same through a
// file as from memory, and every header it accepts is one the positions describe.
class HeaderFuzz : public ::testing::Test {
protected:
    // A fixed seed, and gtest builds a new fixture for each test, so a failing input number leads
    // to the same bytes in the next run. Adding or removing a draw changes the inputs after it.
    std::mt19937 random_{20261222};

    // Between 0 and 95 bytes, the empty file included.
    Bytes RandomBytes() {
        Bytes bytes(random_() % 96);
        for (uint8_t& byte : bytes) {
            byte = static_cast<uint8_t>(random_());
        }
        // About half of those long enough get a correct RIFF frame. Purely random bytes would
        // nearly all stop at the first id and leave the rest of the reader untried.
        if (bytes.size() >= 12 && random_() % 2 == 0) {
            std::memcpy(bytes.data(), "RIFF", 4);
            SetU32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
            std::memcpy(bytes.data() + 8, "WAVE", 4);
        }
        return bytes;
    }

    // Applies one to four edits to a valid file, so that inputs stay close enough to a real header
    // to get deep into the walk.
    Bytes Mutated() {
        static const std::vector<Bytes> seeds = {
            CanonicalWave(kStereo, kAudio), RichHeaderFile(),
            WaveBuilder().Fmt(kStereo, 2).Chunk("LIST", Padded(3), false).Data(kAudio).Build()};
        Bytes bytes = seeds[random_() % seeds.size()];
        const int edits = 1 + static_cast<int>(random_() % 4);
        // A cut at 0 empties the buffer; the loop must stop then, because the next position is
        // drawn modulo its size.
        for (int i = 0; i < edits && !bytes.empty(); ++i) {
            const size_t at = random_() % bytes.size();
            switch (random_() % 4) {
                case 0:
                    bytes[at] = static_cast<uint8_t>(random_());
                    break;
                case 1:  // a size field's worth of anything
                    // Near the end the edit is dropped, as SetU32 would throw.
                    if (at + 4 <= bytes.size()) SetU32(bytes, at, random_());
                    break;
                case 2:
                    bytes.resize(at);
                    break;
                default:
                    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at),
                                 static_cast<uint8_t>(random_()));
                    break;
            }
        }
        // Cuts and insertions change the length, and the size comparison would reject them before
        // the walk. Repairing the size in about half of the inputs lets their other damage be
        // seen.
        if (bytes.size() >= 8 && random_() % 2 == 0) {
            SetU32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
        }
        return bytes;
    }
};

TEST_F(HeaderFuzz, ArbitraryBytesNeverHangOrBreakTheReader) {
    TempDir dir;
    LogCapture log(dir);
    int accepted = 0;
    for (int i = 0; i < 4000; ++i) {
        const Bytes bytes = i % 2 == 0 ? RandomBytes() : Mutated();
        const MemoryRead read = ReadBytes(bytes);
        if (read.verdict.accepted()) {
            ++accepted;
            EXPECT_EQ(4u, read.positions.riffSize);
            EXPECT_EQ(read.positions.dataSize + 4, read.positions.data);
            EXPECT_EQ(read.positions.data, read.endPosition);
            // Widened to 64 bits before the addition, so that a RIFF size near 2^32 cannot wrap
            // round to a small number and match.
            EXPECT_EQ(bytes.size(), uint64_t{read.info.dwRiffSize} + 8);
            EXPECT_TRUE(read.info.nChannels == 1 || read.info.nChannels == 2);
            EXPECT_EQ(16, read.info.wBitsPerSample);
        }
        // Every tenth input through a file too: the same verdict and the same positions.
        if (i % 10 == 0) {
            SCOPED_TRACE("input " + std::to_string(i));
            const FileRead file = CheckFile(dir, log, bytes);
            EXPECT_EQ(read.verdict.accepted() ? S_OK : E_FAIL, file.result);
            EXPECT_EQ(read.verdict.accepted() ? 0u : 1u, file.lines.size());
            if (read.verdict.accepted()) {
                ExpectPositions(read.positions, file.positions);
                // Compares the records byte for byte. Both start out zeroed, so fields the reader
                // leaves alone, such as those of an absent fact chunk, agree too.
                EXPECT_EQ(0, std::memcmp(&read.info, &file.info, sizeof read.info));
            }
        }
    }
    // The checks above run only for accepted inputs; without this floor the test would pass even
    // if the reader rejected everything.
    EXPECT_GT(accepted, 10);
}

// The walk's log of chunks takes the same room for a hundred thousand chunks as for two: the
// first of them, the count of all and the last.
TEST(ChunkLog, KeepsTheFirstChunksTheCountAndTheLast) {
    WaveBuilder many;
    many.Fmt(PcmFormat::Mono(8000));
    for (int i = 0; i < 100000; ++i) {
        // Empty chunks of 8 bytes each. Only the first has its own id, so finding it in the second
        // kept entry shows that the log keeps the earliest chunks and not some later ones.
        many.Chunk(i == 0 ? "frst" : "JUNK", {});
    }
    const Bytes bytes = many.Data(PatternAudio(400)).Build();
    wave::MemoryByteSource source(bytes);
    WaveFormatInfo info{};
    HeaderPositions positions;
    wave::ChunkLog chunks;
    ASSERT_TRUE(wave::ReadWaveHeader(source, &info, &positions, &chunks).accepted());
    // fmt, the 100000 empty chunks and data.
    EXPECT_EQ(100002u, chunks.count());
    ASSERT_EQ(wave::ChunkLog::kKept, chunks.kept().size());
    EXPECT_EQ(0, std::memcmp(chunks.kept()[0].id, "fmt ", 4));
    EXPECT_EQ(0, std::memcmp(chunks.kept()[1].id, "frst", 4));
    // An offset is that of the chunk's id: 12 for the RIFF header and 24 for the fmt chunk make
    // 36.
    EXPECT_EQ(36u, chunks.kept()[1].offset);
    ASSERT_NE(nullptr, chunks.last());
    EXPECT_EQ(0, std::memcmp(chunks.last()->id, "data", 4));
    // positions.dataSize points at the size field, four bytes behind the id. Here the id is at 36
    // + 800000 = 800036 and the size at 800040.
    EXPECT_EQ(positions.dataSize - 4, chunks.last()->offset);
    EXPECT_EQ(400u, chunks.last()->size);
}

// Offsets in a row count from the end of the audio; the test adds the 10 audio bytes to get
// positions in the source.
struct BehindCase {
    const char* name;
    Bytes behind;    // the bytes that follow 10 bytes of audio
    uint64_t limit;  // from the audio's end; 0: all the bytes
    uint64_t end;    // where the whole chunks end, from the audio's end
    uint64_t chunks;
};

void PrintTo(const BehindCase& value, std::ostream* out) { *out << value.name; }

class ChunksBehind : public ::testing::TestWithParam<BehindCase> {};

TEST_P(ChunksBehind, EndWhereTheLastWholeChunkEnds) {
    const BehindCase& param = GetParam();
    Bytes bytes(10, 0x41);  // the audio, of which the source has read nothing yet
    bytes.insert(bytes.end(), param.behind.begin(), param.behind.end());
    wave::MemoryByteSource source(bytes);
    // For the row with limit 12 the walk may go up to 22. Its chunk of 8 + 8 bytes would end at
    // 26, so it is not counted and the end stays at 10.
    const uint64_t limit = 10 + (param.limit != 0 ? param.limit : param.behind.size());
    // The wave:: is needed, as the fixture in this namespace has the same name as the result type.
    const wave::ChunksBehind walk = wave::WalkChunksBehind(source, 0, 10, limit);
    EXPECT_FALSE(walk.readFailed);
    EXPECT_EQ(10 + param.end, walk.end);
    EXPECT_EQ(param.chunks, walk.chunks);
}

// Writes the declared size as given, without deriving it from the body, and adds no pad byte. A
// row that wants a pad puts it in itself.
Bytes ChunkBytes(const std::string& id, const Bytes& body, uint32_t declared) {
    Bytes chunk(id.begin(), id.end());
    PutU32(chunk, declared);
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Ends are sums of whole chunks: 12 + 8 = 20 for two chunks, 11 + 1 + 8 = 20 for an odd one with
// its pad, 19 without it. Three bytes are too few for a chunk header, so nothing is counted. Audio
// behind a chunk ends the walk at 8, since bytes of 0x01 are no text id. The id in the last row is
// split into two literals because a hex escape would otherwise take in the letters A and B as
// digits.
INSTANTIATE_TEST_SUITE_P(
    Tails, ChunksBehind,
    ::testing::Values(
        BehindCase{.name = "Nothing", .behind = {}, .limit = 0, .end = 0, .chunks = 0},
        BehindCase{
            .name = "PartOfAFrame", .behind = Bytes(3, 0x41), .limit = 0, .end = 0, .chunks = 0},
        BehindCase{.name = "TwoChunks",
                   .behind = Cat({ChunkBytes("LIST", Bytes(4, 'l'), 4), ChunkBytes("id3 ", {}, 0)}),
                   .limit = 0,
                   .end = 20,
                   .chunks = 2},
        BehindCase{.name = "AnOddChunkWithItsPad",
                   .behind = Cat({ChunkBytes("LIST", Bytes(3, 'l'), 3), Bytes{0},
                                  ChunkBytes("JUNK", {}, 0)}),
                   .limit = 0,
                   .end = 20,
                   .chunks = 2},
        BehindCase{.name = "AnOddChunkWithoutItsPad",
                   .behind = Cat({ChunkBytes("LIST", Bytes(3, 'l'), 3), ChunkBytes("JUNK", {}, 0)}),
                   .limit = 0,
                   .end = 19,
                   .chunks = 2},
        BehindCase{.name = "AChunkPastTheLimit",
                   .behind = Cat({ChunkBytes("LIST", Bytes(8, 'l'), 8)}),
                   .limit = 12,
                   .end = 0,
                   .chunks = 0},
        BehindCase{.name = "AudioBehindAChunk",
                   .behind = Cat({ChunkBytes("LIST", {}, 0), Bytes(40, 0x01)}),
                   .limit = 0,
                   .end = 8,
                   .chunks = 1},
        BehindCase{.name = "AnIdThatIsNotText",
                   .behind = Cat({ChunkBytes(std::string("\x01\x02"
                                                         "AB"),
                                             {}, 0)}),
                   .limit = 0,
                   .end = 0,
                   .chunks = 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
