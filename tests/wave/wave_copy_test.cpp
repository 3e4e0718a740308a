// The chunked copy loop: chunk sizes from hostile headers, where a stop or a refusal of space
// ends it, what reaches the destination batch by batch, through the pipe and through memory,
// and that a short or failing file never loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

#include "platform/faults.h"
#include "platform/file.h"
#include "tests/support/test_env.h"
#include "wave/audio_copy.h"

namespace clipwerk::test {
namespace {

using wave::CopyEnd;

// Answers by call number: the stop question and the space question each say no at their
// `n`-th call (0: never). Notes how many bytes had been written when one said no.
class ScriptedHooks : public wave::CopyHooks {
public:
    int stopAt = 0;
    int refuseAt = 0;
    // Both counters go on after a refusal, so a test can also check how often the loop asked.
    int stopCalls = 0;
    int spaceCalls = 0;
    // One entry per report from the loop, in order, so the batch sizes can be compared as well as
    // their sum.
    std::vector<uint32_t> written;
    // The -1 means that no question was answered no; 0 is a real value, a refusal before the first
    // byte was written.
    int64_t totalAtNo = -1;

    // The counter is raised before the comparison, so the first call is number 1 and a `stopAt` of
    // 0 never matches.
    bool StopRequested() override { return Refusal(++stopCalls == stopAt); }
    // The answer is turned round: here a refusal is false, while for the stop question it is true.
    bool SpaceAllowsWrite() override { return !Refusal(++spaceCalls == refuseAt); }
    void Written(uint32_t bytes) override { written.push_back(bytes); }

    uint64_t Total() const {
        // Summed in 64 bits, since the entries are 32 bits each and their sum could exceed that.
        uint64_t total = 0;
        for (uint32_t bytes : written)
            total += bytes;
        return total;
    }

private:
    bool Refusal(bool refused) {
        if (refused) totalAtNo = static_cast<int64_t>(Total());
        return refused;
    }
};

// A source file of `audio` and an empty destination, both open. The copy runs through the
// kernel pipe or, with the parameter's `throughMemory`, through memory.
class CopyScene : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after the two File members that work inside it.
    TempDir dir_;
    Bytes audio_;
    platform::File source_;
    platform::File destination_;
    ScriptedHooks hooks_;
    // Read when Copy() is called, so a test must set it before that.
    wave::CopyOptions options_;

    // Returns void because the ASSERT macros can only be used in such a function.
    void Open(const Bytes& audio) {
        audio_ = audio;
        WriteFile(dir_.File("source"), audio);
        // The source is written in full before it is opened, and both files start at position 0.
        ASSERT_TRUE(source_.Open(dir_.File("source"), platform::Access::kRead,
                                 platform::Share::kRead, platform::Disposition::kOpenExisting));
        ASSERT_TRUE(destination_.Open(dir_.File("destination"), platform::Access::kWrite,
                                      platform::Share::kNone,
                                      platform::Disposition::kCreateAlways));
    }
    // Copies from the current position of both files, so a second call would continue where the
    // first ended.
    wave::CopyResult Copy(uint32_t count, size_t chunk) {
        return wave::CopyChunks(source_, destination_, count, chunk, hooks_, options_);
    }
    Bytes Written() {
        // Closed before the file is read back, as it was opened without sharing. No copy can
        // follow this call.
        destination_.Close();
        return ReadFile(dir_.File("destination"));
    }
    // `bytes` must not exceed the size of the audio, because the iterator is not checked.
    Bytes Head(size_t bytes) const { return Bytes(audio_.begin(), audio_.begin() + bytes); }
};

// A case's name and the way its bytes travel.
template <typename Case>
std::string CaseAndRouteName(const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
    // The route is part of the name because each case runs twice and GoogleTest wants unique
    // names.
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) ? "ThroughMemory" : "ThroughPipe");
}

// Chunks of 400 bytes in batches of at most 800 unless a case says otherwise.
struct LoopCase {
    const char* name;
    uint32_t sourceBytes;
    // The bytes asked for, which may be more than the source holds; the copy then ends with
    // kEndOfSource.
    uint32_t count;
    size_t chunk;
    // The number of the call that is answered no, counted from 1; 0 lets the copy run.
    int stopAt;
    int refuseAt;
    CopyEnd end;
    // The batches expected, in order. A batch that was read but held back by a refusal does not
    // appear.
    std::vector<uint32_t> written;
    size_t batchLimit = 800;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class CopyLoop : public CopyScene,
                 public ::testing::WithParamInterface<std::tuple<LoopCase, bool>> {};

// Each case is checked three ways: how the copy ended, which batches were reported, and what the
// file really holds. The last two must agree, or the loop would report bytes it had not written.
TEST_P(CopyLoop, EndsWhereItMustWithWhatWasWritten) {
    const auto& [c, throughMemory] = GetParam();
    Open(PatternAudio(c.sourceBytes));
    hooks_.stopAt = c.stopAt;
    hooks_.refuseAt = c.refuseAt;
    // The fields in order: the batch limit, then the route.
    options_ = {c.batchLimit, throughMemory};
    const wave::CopyResult result = Copy(c.count, c.chunk);
    EXPECT_EQ(c.end, result.end);
    EXPECT_EQ(c.written, hooks_.written);
    // The total is the sum of the reported batches, so the file must be exactly that much of the
    // source's beginning.
    EXPECT_EQ(Head(hooks_.Total()), Written());
    // Nothing reaches the file after a question was answered no.
    if (hooks_.totalAtNo >= 0) {
        // If a batch had been written after the refusal, the total would have grown past the noted
        // one.
        EXPECT_EQ(uint64_t(hooks_.totalAtNo), hooks_.Total());
    }
}

// With chunks of 400 and batches of 800, the questions for bytes 0 and 400 come before the first
// write, so a no at the second leaves the file empty, while a no at the third, for byte 800,
// leaves 800. With chunks of 1000, the second chunk starts inside the batch from 800 to 1600, so
// its refusal holds back that whole batch. A count of 1000 has three chunks, and the fourth stop
// question comes after all is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyLoop,
    ::testing::Combine(
        ::testing::Values(
            LoopCase{.name = "CountZero",
                     .sourceBytes = 1000,
                     .count = 0,
                     .chunk = 400,
                     .stopAt = 0,
                     .refuseAt = 0,
                     .end = CopyEnd::kDone,
                     .written = {}},
            LoopCase{.name = "CountZeroStillMeetsAStop",
                     .sourceBytes = 1000,
                     .count = 0,
                     .chunk = 400,
                     .stopAt = 1,
                     .refuseAt = 0,
                     .end = CopyEnd::kStopped,
                     .written = {}},
            LoopCase{.name = "WholeBatches",
                     .sourceBytes = 2000,
                     .count = 1600,
                     .chunk = 400,
                     .stopAt = 0,
                     .refuseAt = 0,
                     .end = CopyEnd::kDone,
                     .written = {800, 800}},
            LoopCase{.name = "RemainderInTheLastBatch",
                     .sourceBytes = 2000,
                     .count = 1000,
                     .chunk = 400,
                     .stopAt = 0,
                     .refuseAt = 0,
                     .end = CopyEnd::kDone,
                     .written = {800, 200}},
            LoopCase{.name = "StopBeforeTheFirstChunk",
                     .sourceBytes = 2000,
                     .count = 1000,
                     .chunk = 400,
                     .stopAt = 1,
                     .refuseAt = 0,
                     .end = CopyEnd::kStopped,
                     .written = {}},
            // The batch that holds the chunk is not written, its earlier chunk neither.
            LoopCase{.name = "StopAtTheSecondChunk",
                     .sourceBytes = 2000,
                     .count = 1000,
                     .chunk = 400,
                     .stopAt = 2,
                     .refuseAt = 0,
                     .end = CopyEnd::kStopped,
                     .written = {}},
            LoopCase{.name = "StopAtTheThirdChunk",
                     .sourceBytes = 2000,
                     .count = 1000,
                     .chunk = 400,
                     .stopAt = 3,
                     .refuseAt = 0,
                     .end = CopyEnd::kStopped,
                     .written = {800}},
            LoopCase{.name = "StopAfterTheLastChunk",
                     .sourceBytes = 2000,
                     .count = 1000,
                     .chunk = 400,
                     .stopAt = 4,
                     .refuseAt = 0,
                     .end = CopyEnd::kStopped,
                     .written = {800, 200}},
            LoopCase{.name = "SpaceRefusedAtTheFirstChunk",
                     .sourceBytes = 2000,
                     .count = 1000,
                     .chunk = 400,
                     .stopAt = 0,
                     .refuseAt = 1,
                     .end = CopyEnd::kSpaceRefused,
                     .written = {}},
            LoopCase{.name = "SpaceRefusedAtTheSecondChunk",
                     .sourceBytes = 2000,
                     .count = 1000,
                     .chunk = 400,
                     .stopAt = 0,
                     .refuseAt = 2,
                     .end = CopyEnd::kSpaceRefused,
                     .written = {}},
            LoopCase{.name = "SpaceRefusedAtTheThirdChunk",
                     .sourceBytes = 2000,
                     .count = 1000,
                     .chunk = 400,
                     .stopAt = 0,
                     .refuseAt = 3,
                     .end = CopyEnd::kSpaceRefused,
                     .written = {800}},
            LoopCase{.name = "SourceShorterThanTheCount",
                     .sourceBytes = 900,
                     .count = 2000,
                     .chunk = 400,
                     .stopAt = 0,
                     .refuseAt = 0,
                     .end = CopyEnd::kEndOfSource,
                     .written = {800, 100}},
            LoopCase{.name = "SourceEndsOnABatchBoundary",
                     .sourceBytes = 800,
                     .count = 2000,
                     .chunk = 400,
                     .stopAt = 0,
                     .refuseAt = 0,
                     .end = CopyEnd::kEndOfSource,
                     .written = {800}},
            LoopCase{.name = "EmptySource",
                     .sourceBytes = 0,
                     .count = 2000,
                     .chunk = 400,
                     .stopAt = 0,
                     .refuseAt = 0,
                     .end = CopyEnd::kEndOfSource,
                     .written = {}},
            LoopCase{.name = "ChunkOfNoBytesStillMoves",
                     .sourceBytes = 5,
                     .count = 5,
                     .chunk = 0,
                     .stopAt = 0,
                     .refuseAt = 0,
                     .end = CopyEnd::kDone,
                     .written = {5}},
            // A batch that ends inside a chunk: the next chunk's questions come before the
            // batch holding its start is written.
            LoopCase{.name = "ChunkLargerThanTheBatch",
                     .sourceBytes = 2000,
                     .count = 2000,
                     .chunk = 1000,
                     .stopAt = 0,
                     .refuseAt = 0,
                     .end = CopyEnd::kDone,
                     .written = {800, 800, 400}},
            LoopCase{.name = "SpaceRefusedInsideABatch",
                     .sourceBytes = 2000,
                     .count = 2000,
                     .chunk = 1000,
                     .stopAt = 0,
                     .refuseAt = 2,
                     .end = CopyEnd::kSpaceRefused,
                     .written = {800}},
            LoopCase{.name = "BatchLimitBelowOneChunk",
                     .sourceBytes = 2000,
                     .count = 1000,
                     .chunk = 400,
                     .stopAt = 0,
                     .refuseAt = 0,
                     .end = CopyEnd::kDone,
                     .written = {300, 300, 300, 100},
                     .batchLimit = 300}),
        ::testing::Bool()),
    CaseAndRouteName<LoopCase>);

// One question of each kind per chunk, and the stop question once more at the end.
TEST_F(CopyScene, AsksOncePerChunkAndNoMoreAfterTheSourceEnds) {
    Open(PatternAudio(900));
    options_.batchLimit = 800;
    // The count is the largest possible, so only the end of the source can finish the copy.
    EXPECT_EQ(CopyEnd::kEndOfSource, Copy(0xFFFFFFFFu, 400).end);
    // Chunks start at 0, 400 and 800. The next would start at 1200, beyond the 900 bytes, so
    // nothing is asked for it, and the closing stop question is left out as well.
    EXPECT_EQ(3, hooks_.stopCalls);
    EXPECT_EQ(3, hooks_.spaceCalls);
    EXPECT_EQ(Head(900), Written());
}

// Positions that no page boundary matches, on both sides, and batches as large as the pipe
// takes: every byte arrives in order and both positions end behind the copy.
TEST_F(CopyScene, UnalignedPositionsKeepEveryByteInOrder) {
    for (bool throughMemory : {false, true}) {
        SCOPED_TRACE(throughMemory ? "through memory" : "through the pipe");
        // The seed differs by route, so the two passes don't compare the same bytes.
        Bytes audio = PatternAudio(3 * 1024 * 1024 + 4093, throughMemory ? 2 : 1);
        // Each pass has a directory and files of its own, separate from those of the fixture.
        TempDir dir;
        WriteFile(dir.File("source"), audio);
        // Marker bytes in front of the copy: they must still be there afterwards.
        WriteFile(dir.File("destination"), Bytes(37, 0xEE));
        platform::File source;
        platform::File destination;
        ASSERT_TRUE(source.Open(dir.File("source"), platform::Access::kRead, platform::Share::kRead,
                                platform::Disposition::kOpenExisting));
        // Opened as it exists, because creating it anew would drop the 37 marker bytes.
        ASSERT_TRUE(destination.Open(dir.File("destination"), platform::Access::kReadWrite,
                                     platform::Share::kNone, platform::Disposition::kOpenExisting));
        // 44 and 37 are odd places for a page and differ from each other, so source and
        // destination never share an alignment.
        ASSERT_TRUE(source.Seek(44));
        ASSERT_TRUE(destination.Seek(37));
        ScriptedHooks hooks;
        // One byte less than the source has left, so the copy must stop at its count and not at
        // the end of the file: 3149821 - 45 = 3149776 bytes.
        const uint32_t count = static_cast<uint32_t>(audio.size() - 44 - 1);
        // The batch limit comes from default options, so this pass uses the size the loop has
        // without a test's setting.
        EXPECT_EQ(CopyEnd::kDone, wave::CopyChunks(source, destination, count, 176400, hooks,
                                                   {wave::CopyOptions{}.batchLimit, throughMemory})
                                      .end);
        uint64_t position = 0;
        // A relative seek by 0 moves nothing and only reports the position.
        ASSERT_TRUE(source.SeekRelative(0, &position));
        // A copy that read ahead and did not go back would leave the source beyond this point.
        EXPECT_EQ(44u + count, position);
        ASSERT_TRUE(destination.SeekRelative(0, &position));
        EXPECT_EQ(37u + count, position);
        destination.Close();
        // The markers fill the whole expected file first; the copy below replaces everything but
        // the first 37.
        Bytes expected(37 + size_t(count), 0xEE);
        std::copy(audio.begin() + 44, audio.begin() + 44 + count, expected.begin() + 37);
        EXPECT_EQ(expected, ReadFile(dir.File("destination")));
    }
}

// The file operations of the loop are read, write, read, write... (one each per batch of 800
// bytes here): the fault seam fails one.
struct FaultCase {
    const char* name;
    // Counted from 1 after arming: 1 and 3 are the reads, 2 and 4 the writes of the two batches.
    uint64_t operation;
    platform::faults::Kind kind;
    CopyEnd end;
    // The code the armed fault reports, which must come back unchanged in the result.
    int error;
    std::vector<uint32_t> written;
    size_t bytesInFile;  // a short write leaves half its batch behind, uncounted
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CopyFaults : public CopyScene,
                   public ::testing::WithParamInterface<std::tuple<FaultCase, bool>> {};

TEST_P(CopyFaults, AFailingOperationEndsTheCopyWithItsError) {
    const auto& [c, throughMemory] = GetParam();
    // 1200 bytes in batches of 800 make two batches, 800 and 400, so four operations in all.
    Open(PatternAudio(1200));
    options_ = {800, throughMemory};
    // Armed only after Open(), so that opening and filling the files cannot use up the count.
    platform::faults::Arm(c.operation, c.kind, c.error);
    const wave::CopyResult result = Copy(1200, 400);
    // Disarmed before Written() closes and reads the destination, so those steps are not hit by
    // the fault.
    platform::faults::Disarm();
    EXPECT_EQ(c.end, result.end);
    EXPECT_EQ(c.error, result.error);
    // Only batches written in full are reported. A short write shows in the file's length alone.
    EXPECT_EQ(c.written, hooks_.written);
    EXPECT_EQ(Head(c.bytesInFile), Written());
}

// Half a batch stays behind after a short write: 400 of the first 800, or 200 of the second 400,
// which makes 800 + 200 = 1000 bytes in the file. A failed read or write adds nothing to what
// earlier batches left.
INSTANTIATE_TEST_SUITE_P(
    Seam, CopyFaults,
    ::testing::Combine(::testing::Values(FaultCase{.name = "FirstRead",
                                                   .operation = 1,
                                                   .kind = platform::faults::Kind::kFail,
                                                   .end = CopyEnd::kReadFailed,
                                                   .error = EIO,
                                                   .written = {},
                                                   .bytesInFile = 0},
                                         FaultCase{.name = "SecondRead",
                                                   .operation = 3,
                                                   .kind = platform::faults::Kind::kFail,
                                                   .end = CopyEnd::kReadFailed,
                                                   .error = EIO,
                                                   .written = {800},
                                                   .bytesInFile = 800},
                                         FaultCase{.name = "FirstWrite",
                                                   .operation = 2,
                                                   .kind = platform::faults::Kind::kFail,
                                                   .end = CopyEnd::kWriteFailed,
                                                   .error = ENOSPC,
                                                   .written = {},
                                                   .bytesInFile = 0},
                                         FaultCase{.name = "LastWrite",
                                                   .operation = 4,
                                                   .kind = platform::faults::Kind::kFail,
                                                   .end = CopyEnd::kWriteFailed,
                                                   .error = ENOSPC,
                                                   .written = {800},
                                                   .bytesInFile = 800},
                                         FaultCase{.name = "ShortFirstWrite",
                                                   .operation = 2,
                                                   .kind = platform::faults::Kind::kShortWrite,
                                                   .end = CopyEnd::kWriteFailed,
                                                   .error = ENOSPC,
                                                   .written = {},
                                                   .bytesInFile = 400},
                                         FaultCase{.name = "ShortSecondWrite",
                                                   .operation = 4,
                                                   .kind = platform::faults::Kind::kShortWrite,
                                                   .end = CopyEnd::kWriteFailed,
                                                   .error = ENOSPC,
                                                   .written = {800},
                                                   .bytesInFile = 1000}),
                       ::testing::Bool()),
    CaseAndRouteName<FaultCase>);

struct ChunkCase {
    const char* name;
    // Signed, as in the format record, so a case can give a negative value.
    int16_t blockAlign;
    uint32_t rate;
    // The byte rate the header declares, which need not match the rate times the block align.
    uint32_t avgBytes;
    size_t chunk;
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class ChunkSize : public CopyScene, public ::testing::WithParamInterface<ChunkCase> {};

// Tests the size first and then a real copy with it, since a size that looks right must also keep
// the loop's batches and questions in step. The copy uses the default options.
TEST_P(ChunkSize, IsAboutOneSecondWhateverTheHeaderClaims) {
    const ChunkCase& c = GetParam();
    // All other fields stay zero: the size has to follow from these three.
    wave::WaveFormatInfo format{};
    format.nBlockAlign = c.blockAlign;
    format.nSamplesPerSec = c.rate;
    format.nAvgBytesPerSec = c.avgBytes;
    const size_t chunk = wave::ChunkBytesFor(format);
    EXPECT_EQ(c.chunk, chunk);

    // A copy in chunks of that size moves every byte and asks its questions once per chunk;
    // every batch but the last holds whole chunks, or lies within one that is larger.
    const uint32_t count = 3000001;
    Open(PatternAudio(count));
    EXPECT_EQ(CopyEnd::kDone, Copy(count, chunk).end);
    EXPECT_EQ(count, hooks_.Total());
    // Rounded up, because a short last chunk gets its questions too: 18 at 176400, 1 at four MiB,
    // and 3000001 when a chunk is one byte.
    const int chunks = static_cast<int>((count + chunk - 1) / chunk);
    EXPECT_EQ(chunks, hooks_.spaceCalls);
    // The one extra stop question is asked after the last chunk.
    EXPECT_EQ(chunks + 1, hooks_.stopCalls);
    // Leaves out the last batch, which may end anywhere. Writing i + 1 on the left avoids size() -
    // 1, which would wrap for an empty list.
    for (size_t i = 0; i + 1 < hooks_.written.size(); ++i) {
        const uint32_t bytes = hooks_.written[i];
        EXPECT_LE(bytes, options_.batchLimit);
        // When a chunk fits into the limit, a batch ends on a chunk border. A larger chunk is
        // split, so only the limit holds for its batches.
        EXPECT_TRUE(chunk > options_.batchLimit || bytes % chunk == 0) << bytes;
    }
    EXPECT_EQ(audio_, Written());
}

// The upper bound of a chunk, expected where the header's own numbers would give gigabytes.
constexpr size_t kFourMiB = 4 * 1024 * 1024;

// The declared byte rate holds up to twice the rate times the block align: at 44100 * 4 = 176400,
// a value of 352800 is kept and 352801 falls back to 176400. A declared 0 falls back as well, and
// a block align of 0 or less counts as 1, so a rate of 1000 gives 1000. A rate of 0 gives 64 KiB
// whatever else is declared.
INSTANTIATE_TEST_SUITE_P(
    Headers, ChunkSize,
    ::testing::Values(
        ChunkCase{.name = "Stereo44100",
                  .blockAlign = 4,
                  .rate = 44100,
                  .avgBytes = 176400,
                  .chunk = 176400},
        ChunkCase{
            .name = "AvgZero", .blockAlign = 4, .rate = 44100, .avgBytes = 0, .chunk = 176400},
        ChunkCase{.name = "AvgTwoSeconds",
                  .blockAlign = 4,
                  .rate = 44100,
                  .avgBytes = 352800,
                  .chunk = 352800},
        ChunkCase{.name = "AvgBeyondTwoSeconds",
                  .blockAlign = 4,
                  .rate = 44100,
                  .avgBytes = 352801,
                  .chunk = 176400},
        ChunkCase{.name = "AvgAtItsLimit",
                  .blockAlign = 2,
                  .rate = 8000,
                  .avgBytes = 0xFFFFFFFFu,
                  .chunk = 16000},
        ChunkCase{.name = "AvgOfOneByte", .blockAlign = 2, .rate = 8000, .avgBytes = 1, .chunk = 1},
        ChunkCase{
            .name = "RateZero", .blockAlign = 4, .rate = 0, .avgBytes = 176400, .chunk = 64 * 1024},
        ChunkCase{.name = "RateAndAvgZero",
                  .blockAlign = 4,
                  .rate = 0,
                  .avgBytes = 0,
                  .chunk = 64 * 1024},
        ChunkCase{
            .name = "BlockAlignZero", .blockAlign = 0, .rate = 1000, .avgBytes = 0, .chunk = 1000},
        ChunkCase{.name = "BlockAlignNegative",
                  .blockAlign = -1,
                  .rate = 1000,
                  .avgBytes = 0,
                  .chunk = 1000},
        ChunkCase{.name = "CappedRate",
                  .blockAlign = 4,
                  .rate = 0xFFFFFFFFu,
                  .avgBytes = 0,
                  .chunk = kFourMiB},
        ChunkCase{.name = "CappedAvg",
                  .blockAlign = 4,
                  .rate = 0xFFFFFFFFu,
                  .avgBytes = 0xFFFFFFFFu,
                  .chunk = kFourMiB}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
