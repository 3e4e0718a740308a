// The chunked copy loop: chunk sizes from hostile headers, where a stop or a refusal of space
// ends it, what reaches the destination, and that a short or failing file never loops.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/faults.h"
#include "platform/file.h"
#include "tests/support/test_env.h"
#include "wave/audio_copy.h"

namespace clipwerk::test {
namespace {

using wave::CopyEnd;

// Answers by call number: the stop question and the space question each say no at their
// `n`-th call (0: never).
class ScriptedHooks : public wave::CopyHooks {
public:
    int stopAt = 0;
    int refuseAt = 0;
    int stopCalls = 0;
    int spaceCalls = 0;
    std::vector<uint32_t> written;

    // Counting before comparing numbers the calls from 1, so 0 never matches. Only the n-th call
    // says stop; a loop that ignored it would hear no second stop, and its extra chunks would show
    // in the written list.
    bool StopRequested() override { return ++stopCalls == stopAt; }
    bool SpaceAllowsWrite() override { return ++spaceCalls != refuseAt; }
    void Written(uint32_t bytes) override { written.push_back(bytes); }

    uint64_t Total() const {
        uint64_t total = 0;
        for (uint32_t bytes : written)
            total += bytes;
        return total;
    }
};

// A source file of `audio` and an empty destination, both open.
class CopyScene : public ::testing::Test {
protected:
    // Declared first and therefore destroyed last, after both files.
    TempDir dir_;
    Bytes audio_;
    platform::File source_;
    platform::File destination_;
    ScriptedHooks hooks_;

    void Open(const Bytes& audio) {
        audio_ = audio;
        WriteFile(dir_.File("source"), audio);
        ASSERT_TRUE(source_.Open(dir_.File("source"), platform::Access::kRead,
                                 platform::Share::kRead, platform::Disposition::kOpenExisting));
        ASSERT_TRUE(destination_.Open(dir_.File("destination"), platform::Access::kWrite,
                                      platform::Share::kNone,
                                      platform::Disposition::kCreateAlways));
    }
    wave::CopyResult Copy(uint32_t count, size_t chunk) {
        return wave::CopyChunks(source_, destination_, count, chunk, hooks_);
    }
    // The destination is closed before it is read back because Open() gave it no sharing. This
    // ends its use for copying, so it comes after the last Copy().
    Bytes Written() {
        destination_.Close();
        return ReadFile(dir_.File("destination"));
    }
    Bytes Head(size_t bytes) const { return Bytes(audio_.begin(), audio_.begin() + bytes); }
};

struct LoopCase {
    const char* name;
    uint32_t sourceBytes;
    uint32_t count;
    size_t chunk;
    int stopAt;
    int refuseAt;
    CopyEnd end;
    std::vector<uint32_t> written;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of the struct's
// raw bytes.
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class CopyLoop : public CopyScene, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(CopyLoop, EndsWhereItMustWithWhatWasWritten) {
    const LoopCase& c = GetParam();
    Open(PatternAudio(c.sourceBytes));
    hooks_.stopAt = c.stopAt;
    hooks_.refuseAt = c.refuseAt;
    const wave::CopyResult result = Copy(c.count, c.chunk);
    EXPECT_EQ(c.end, result.end);
    EXPECT_EQ(c.written, hooks_.written);
    // The file must hold exactly as many bytes as the hooks were told of, and they must be the
    // source's first ones.
    EXPECT_EQ(Head(hooks_.Total()), Written());
}

// A count of 1000 in chunks of 400 gives 400, 400 and 200. The stop question comes before each
// chunk and once more after the last, so a stop at call 4 ends as kStopped with all 1000 bytes
// written. That closing question is also why a count of zero can still meet a stop. A source of
// 900 bytes yields 400, 400 and 100, then kEndOfSource. A chunk size of 0 is treated as 1, since
// otherwise the copy would make no progress.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyLoop,
    ::testing::Values(
        LoopCase{"CountZero", 1000, 0, 400, 0, 0, CopyEnd::kDone, {}},
        LoopCase{"CountZeroStillMeetsAStop", 1000, 0, 400, 1, 0, CopyEnd::kStopped, {}},
        LoopCase{"WholeChunks", 1200, 1200, 400, 0, 0, CopyEnd::kDone, {400, 400, 400}},
        LoopCase{"RemainderInTheLastChunk", 1200, 1000, 400, 0, 0, CopyEnd::kDone, {400, 400, 200}},
        LoopCase{"StopBeforeTheFirstChunk", 1200, 1000, 400, 1, 0, CopyEnd::kStopped, {}},
        LoopCase{"StopBeforeTheThirdChunk", 1200, 1000, 400, 3, 0, CopyEnd::kStopped, {400, 400}},
        LoopCase{
            "StopDuringTheLastChunk", 1200, 1000, 400, 4, 0, CopyEnd::kStopped, {400, 400, 200}},
        LoopCase{"SpaceRefusedAtTheFirstChunk", 1200, 1000, 400, 0, 1, CopyEnd::kSpaceRefused, {}},
        LoopCase{"SpaceRefusedAtTheLastChunk",
                 1200,
                 1000,
                 400,
                 0,
                 3,
                 CopyEnd::kSpaceRefused,
                 {400, 400}},
        LoopCase{"SourceShorterThanTheCount",
                 900,
                 2000,
                 400,
                 0,
                 0,
                 CopyEnd::kEndOfSource,
                 {400, 400, 100}},
        LoopCase{
            "SourceEndsOnAChunkBoundary", 800, 2000, 400, 0, 0, CopyEnd::kEndOfSource, {400, 400}},
        LoopCase{"EmptySource", 0, 2000, 400, 0, 0, CopyEnd::kEndOfSource, {}},
        LoopCase{"ChunkOfNoBytesStillMoves", 5, 5, 0, 0, 0, CopyEnd::kDone, {1, 1, 1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyScene, SourceShorterThanTheCountAsksNoMoreAfterItsEnd) {
    Open(PatternAudio(900));
    EXPECT_EQ(CopyEnd::kEndOfSource, Copy(0xFFFFFFFFu, 400).end);
    // The third read brings 100 of 400 bytes, and that short read alone ends the copy. There is no
    // fourth round and no closing stop question, so both counts stay at 3 despite the huge count
    // asked for.
    EXPECT_EQ(3, hooks_.stopCalls);
    EXPECT_EQ(3, hooks_.spaceCalls);
    EXPECT_EQ(Head(900), Written());
}

// The file operations of the loop are read, write, read, write...: the fault seam fails one.
struct FaultCase {
    const char* name;
    // Numbered from 1 within the copy: chunk n is read by operation 2n - 1 and written by
    // operation 2n.
    uint64_t operation;
    platform::faults::Kind kind;
    CopyEnd end;
    int error;
    std::vector<uint32_t> written;
    size_t bytesInFile;  // a short write leaves half its chunk behind, uncounted
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CopyFaults : public CopyScene, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CopyFaults, AFailingOperationEndsTheCopyWithItsError) {
    const FaultCase& c = GetParam();
    Open(PatternAudio(1200));
    // Armed only after Open(), so that operation 1 is the loop's first read and not part of the
    // setup.
    platform::faults::Arm(c.operation, c.kind, c.error);
    const wave::CopyResult result = Copy(1200, 400);
    // Disarmed before Written() closes and rereads the destination, so the checks run without a
    // planted fault.
    platform::faults::Disarm();
    EXPECT_EQ(c.end, result.end);
    EXPECT_EQ(c.error, result.error);
    EXPECT_EQ(c.written, hooks_.written);
    EXPECT_EQ(Head(c.bytesInFile), Written());
}

// 1200 bytes in chunks of 400 take six operations, so operation 6 is the last write and leaves 800
// bytes. In the short write, operation 4 puts down 200 of the second chunk's 400 bytes: the file
// holds 600, but only the first 400 were reported.
INSTANTIATE_TEST_SUITE_P(
    Seam, CopyFaults,
    ::testing::Values(
        FaultCase{"FirstRead", 1, platform::faults::Kind::kFail, CopyEnd::kReadFailed, EIO, {}, 0},
        FaultCase{
            "SecondRead", 3, platform::faults::Kind::kFail, CopyEnd::kReadFailed, EIO, {400}, 400},
        FaultCase{
            "FirstWrite", 2, platform::faults::Kind::kFail, CopyEnd::kWriteFailed, ENOSPC, {}, 0},
        FaultCase{"LastWrite",
                  6,
                  platform::faults::Kind::kFail,
                  CopyEnd::kWriteFailed,
                  ENOSPC,
                  {400, 400},
                  800},
        FaultCase{"ShortSecondWrite",
                  4,
                  platform::faults::Kind::kShortWrite,
                  CopyEnd::kWriteFailed,
                  ENOSPC,
                  {400},
                  600}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChunkCase {
    const char* name;
    int16_t blockAlign;
    uint32_t rate;
    uint32_t avgBytes;
    size_t chunk;
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class ChunkSize : public CopyScene, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkSize, IsAboutOneSecondWhateverTheHeaderClaims) {
    const ChunkCase& c = GetParam();
    wave::WaveFormatInfo format{};
    format.nBlockAlign = c.blockAlign;
    format.nSamplesPerSec = c.rate;
    format.nAvgBytesPerSec = c.avgBytes;
    const size_t chunk = wave::ChunkBytesFor(format);
    EXPECT_EQ(c.chunk, chunk);

    // A copy in chunks of that size moves every byte, none beyond the chunk at a time.
    const uint32_t count = 300001;
    // The count is odd, so every even chunk size leaves a smaller last chunk: 176400 is followed
    // by 123601. A chunk of 4 MiB takes it all at once, and a chunk of 1 needs 300001 rounds.
    Open(PatternAudio(count));
    EXPECT_EQ(CopyEnd::kDone, Copy(count, chunk).end);
    EXPECT_EQ(count, hooks_.Total());
    for (uint32_t bytes : hooks_.written) {
        EXPECT_LE(bytes, chunk);
    }
    EXPECT_EQ(audio_, Written());
}

constexpr size_t kFourMiB = 4 * 1024 * 1024;

// One second is the rate times the block size, with a block size of zero or less taken as 1. A
// nonzero average is used if it is at most twice that: 352800 is kept for 4 * 44100, while 352801
// falls back to 176400. A rate of zero gives 64 KiB whatever the average says. Results are capped
// at 4 MiB, and 4 * 0xFFFFFFFF does not fit 32 bits, so the product needs a wider type before the
// cap.
INSTANTIATE_TEST_SUITE_P(
    Headers, ChunkSize,
    ::testing::Values(ChunkCase{"Stereo44100", 4, 44100, 176400, 176400},
                      ChunkCase{"AvgZero", 4, 44100, 0, 176400},
                      ChunkCase{"AvgTwoSeconds", 4, 44100, 352800, 352800},
                      ChunkCase{"AvgBeyondTwoSeconds", 4, 44100, 352801, 176400},
                      ChunkCase{"AvgAtItsLimit", 2, 8000, 0xFFFFFFFFu, 16000},
                      ChunkCase{"AvgOfOneByte", 2, 8000, 1, 1},
                      ChunkCase{"RateZero", 4, 0, 176400, 64 * 1024},
                      ChunkCase{"RateAndAvgZero", 4, 0, 0, 64 * 1024},
                      ChunkCase{"BlockAlignZero", 0, 1000, 0, 1000},
                      ChunkCase{"BlockAlignNegative", -1, 1000, 0, 1000},
                      ChunkCase{"CappedRate", 4, 0xFFFFFFFFu, 0, kFourMiB},
                      ChunkCase{"CappedAvg", 4, 0xFFFFFFFFu, 0xFFFFFFFFu, kFourMiB}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
