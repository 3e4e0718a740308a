// Every file operation of a divide execution failing in turn: the line logged, the event
// posted, and what the failure leaves of the output and of the source.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/faults.h"
#include "platform/volume.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

constexpr int64_t kAbsent = -1;
const std::string kCopyFailed =
    "CClipwerk::MultiDivideCoreProcess() is failed by CopyAudioData() 0x80004005";

class Room {
public:
    Room() {
        platform::SetVolumeSpaceHook([](const std::string&, platform::VolumeSpace* space) {
            space->availableToUser = space->total = space->free = uint64_t{100000} << 20;
            return true;
        });
    }
    ~Room() {
        platform::SetVolumeSpaceHook(nullptr);
        platform::faults::Disarm();
    }
};

struct Job {
    TempDir dir;
    LogCapture log{dir};
    Room room;
    ObjectRef object;
    ClientWindow window;
    std::string source = dir.File("source.wav");
    Bytes original;

    explicit Job(const Bytes& wave) : original(wave) {
        WriteFile(source, wave);
        window.Attach(object.get());
    }
    // Prepares, makes file operation `failing` of the execution fail, runs the job.
    HRESULT Run(const std::vector<std::string>& outputs, std::vector<ULONG> lengths,
                uint64_t failing) {
        BstrArray names(outputs);
        Bstr in(source);
        EXPECT_EQ(S_OK,
                  object->InitMultiDivideWave(in.get(), names.size(), names.data(), lengths.data()))
            << ::testing::PrintToString(log.Lines());
        log.Clear();
        platform::faults::Arm(failing, platform::faults::Kind::kFail, EIO);
        EXPECT_EQ(S_OK, object->DoMultiDivide());
        const HRESULT result = WaitForJob(object.get());
        platform::faults::Disarm();
        return result;
    }
};

Posted Done(LPARAM turn) { return {kFileDoneMessage, NOTIFY_FILE_DONE, turn}; }
Posted Event(WPARAM code, LPARAM lParam) { return {kEventMessage, code, lParam}; }

// One output, not in place, from one second of 8,000 Hz mono: a single chunk.
struct OutputFault {
    const char* name;
    uint64_t failing;
    std::vector<std::string> lines;
    Posted event;
    int64_t size;      // of the output afterwards
    int64_t dataSize;  // its data size field; kAbsent: no header
};

void PrintTo(const OutputFault& c, std::ostream* os) { *os << c.name; }

class DivideOutputFaults : public ::testing::TestWithParam<OutputFault> {};

TEST_P(DivideOutputFaults, TheOutputStaysAsTheFailureLeftIt) {
    const OutputFault& param = GetParam();
    Job job(CanonicalWave(PcmFormat::Mono(8000), PatternAudio(16000)));
    const std::string output = job.dir.File("out.wav");
    EXPECT_EQ(E_FAIL, job.Run({output}, {0}, param.failing));
    EXPECT_EQ(param.lines, job.log.Lines());
    EXPECT_EQ(std::vector<Posted>{param.event}, job.window.Drain());
    EXPECT_EQ(param.size, FileExists(output) ? static_cast<int64_t>(FileSize(output)) : kAbsent);
    if (param.dataSize != kAbsent) {
        EXPECT_EQ(param.dataSize, GetU32(ReadFile(output), 40));
    }
    EXPECT_EQ(job.original, ReadFile(job.source));
}

// Operations of the execution: 1 create, 2 seek to 0, 3 the header with its final sizes,
// 4 seek the source, 5 read, 6 write the chunk. A failure after the header leaves it counting
// nothing, as the piece holds none of the audio it was to hold.
INSTANTIATE_TEST_SUITE_P(
    Operations, DivideOutputFaults,
    ::testing::Values(
        OutputFault{.name = "Create",
                    .failing = 1,
                    .lines = {"CClipwerk::MultiDivideCoreProcess() is failed by CreateFile() 5"},
                    .event = Event(NOTIFY_FILE_ERROR, 1),
                    .size = kAbsent,
                    .dataSize = kAbsent},
        OutputFault{
            .name = "SeekOutput",
            .failing = 2,
            .lines = {"CClipwerk::MultiDivideCoreProcess() is failed by SetFilePointer() 5"},
            .event = Event(NOTIFY_FILE_ERROR, 0),
            .size = 0,
            .dataSize = kAbsent},
        OutputFault{.name = "WriteHeader",
                    .failing = 3,
                    .lines = {"CClipwerk::MultiDivideCoreProcess() is failed by WriteFile() 5"},
                    .event = Event(NOTIFY_WRITE_ERROR, 1),
                    .size = 0,
                    .dataSize = kAbsent},
        OutputFault{
            .name = "SeekSource",
            .failing = 4,
            .lines = {"CClipwerk::MultiDivideCoreProcess() is failed by SetFilePointer() 5"},
            .event = Event(NOTIFY_FILE_ERROR, 0),
            .size = 44,
            .dataSize = 0},
        OutputFault{.name = "Read",
                    .failing = 5,
                    .lines = {"CClipwerk::CopyAudioData() is failed by ReadFile() on monaural 5",
                              kCopyFailed},
                    .event = Event(NOTIFY_COPY_ERROR, 1),
                    .size = 44,
                    .dataSize = 0},
        OutputFault{.name = "WriteChunk",
                    .failing = 6,
                    .lines = {"CClipwerk::CopyAudioData() is failed by WriteFile() 5", kCopyFailed},
                    .event = Event(NOTIFY_COPY_ERROR, 1),
                    .size = 44,
                    .dataSize = 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The six operations above make the whole piece: its header is not sought and written again
// after the audio, so a fault armed for a seventh operation is never met.
TEST(DivideOutputFaults, NoFaultLeftMeansSuccess) {
    for (const uint64_t failing : {7, 9}) {
        SCOPED_TRACE(failing);
        Job job(CanonicalWave(PcmFormat::Mono(8000), PatternAudio(16000)));
        EXPECT_EQ(S_FALSE, job.Run({job.dir.File("out.wav")}, {0}, failing));
        EXPECT_EQ(std::vector<Posted>{Done(1)}, job.window.Drain());
        EXPECT_EQ(16044u, FileSize(job.dir.File("out.wav")));
        EXPECT_EQ(16000u, GetU32(ReadFile(job.dir.File("out.wav")), 40));
    }
}

// In place, from one second of 44,100 Hz stereo with a chunk behind the audio. The sizes are
// patched, each on storage, before the cut: the source is left whole, with only its data size
// new, with both sizes new, or cut behind its first piece.
enum class Left { kWhole, kNewDataSize, kNewSizes, kCut };

struct CutFault {
    const char* name;
    std::vector<ULONG> lengths;
    uint64_t failing;
    std::string line;
    std::vector<Posted> messages;
    Left left;
};

void PrintTo(const CutFault& c, std::ostream* os) { *os << c.name; }

class DivideCutFaults : public ::testing::TestWithParam<CutFault> {};

TEST_P(DivideCutFaults, TheSourceIsCutAndPatchedOnlyAsFarAsItGot) {
    const CutFault& param = GetParam();
    const Bytes audio = PatternAudio(176400, 9);
    Job job(WaveBuilder()
                .Fmt(PcmFormat::Stereo44k())
                .Data(audio)
                .Chunk("LIST", Bytes(12, 'z'))
                .Build());
    std::vector<std::string> outputs = {job.source};
    if (param.lengths.size() > 1) {
        outputs.push_back(job.dir.File("out2.wav"));
    }
    EXPECT_EQ(E_FAIL, job.Run(outputs, param.lengths, param.failing));
    EXPECT_EQ(std::vector<std::string>{param.line}, job.log.Lines());
    EXPECT_EQ(param.messages, job.window.Drain());

    const Bytes now = ReadFile(job.source);
    const uint32_t kept = param.lengths.size() > 1 ? 88192 : 176400;
    if (param.left == Left::kWhole) {
        EXPECT_EQ(job.original, now);
        return;
    }
    const bool cut = param.left == Left::kCut;
    ASSERT_EQ(cut ? 44u + kept : job.original.size(), now.size());
    EXPECT_EQ(Bytes(job.original.begin() + 44, job.original.begin() + 44 + kept),
              Bytes(now.begin() + 44, now.begin() + 44 + kept));
    const bool newRiff = param.left != Left::kNewDataSize;
    EXPECT_EQ(newRiff ? 36 + kept : GetU32(job.original, 4), GetU32(now, 4));
    EXPECT_EQ(kept, GetU32(now, 40));
}

// Operations of a single-output cut: 1 the size and 2-5 the header read again (seek, read, seek,
// read), to see that nothing else changed the source; 6 the held source's identity, to see that
// its names still lead to it; 7 seek to the data size, 8 write it, 9 flush; 10 seek to the RIFF
// size, 11 write it, 12 flush; 13 the identity and 14 the size again, right before 15 the seek
// to the cut, 16 the cut, 17 flush. A look after the sizes were patched that fails puts them back.
const std::string kReadFailed = "CClipwerk::MultiDivideCoreProcess() is failed by ReadFile() 5";
const std::string kSeekFailed =
    "CClipwerk::MultiDivideCoreProcess() is failed by SetFilePointer() 5";
const std::string kWriteFailed = "CClipwerk::MultiDivideCoreProcess() is failed by WriteFile() 5";
const std::string kFlushFailed =
    "CClipwerk::MultiDivideCoreProcess() is failed by FlushFileBuffers() 5";

INSTANTIATE_TEST_SUITE_P(
    Operations, DivideCutFaults,
    ::testing::Values(
        CutFault{.name = "Size",
                 .lengths = {0},
                 .failing = 1,
                 .line = kReadFailed,
                 .messages = {Event(NOTIFY_FILE_ERROR, 0)},
                 .left = Left::kWhole},
        CutFault{.name = "ReadTheHeaderAgain",
                 .lengths = {0},
                 .failing = 3,
                 .line = kReadFailed,
                 .messages = {Event(NOTIFY_FILE_ERROR, 0)},
                 .left = Left::kWhole},
        CutFault{.name = "ReadTheDataChunkHeaderAgain",
                 .lengths = {0},
                 .failing = 5,
                 .line = kReadFailed,
                 .messages = {Event(NOTIFY_FILE_ERROR, 0)},
                 .left = Left::kWhole},
        CutFault{.name = "IdentityOfTheSource",
                 .lengths = {0},
                 .failing = 6,
                 .line = kReadFailed,
                 .messages = {Event(NOTIFY_FILE_ERROR, 0)},
                 .left = Left::kWhole},
        CutFault{.name = "SeekToTheDataSize",
                 .lengths = {0},
                 .failing = 7,
                 .line = kSeekFailed,
                 .messages = {Event(NOTIFY_FILE_ERROR, 0)},
                 .left = Left::kWhole},
        CutFault{.name = "WriteTheDataSize",
                 .lengths = {0},
                 .failing = 8,
                 .line = kWriteFailed,
                 .messages = {Event(NOTIFY_WRITE_ERROR, 1)},
                 .left = Left::kWhole},
        CutFault{.name = "FlushTheDataSize",
                 .lengths = {0},
                 .failing = 9,
                 .line = kFlushFailed,
                 .messages = {Event(NOTIFY_WRITE_ERROR, 1)},
                 .left = Left::kNewDataSize},
        CutFault{.name = "SeekToTheRiffSize",
                 .lengths = {0},
                 .failing = 10,
                 .line = kSeekFailed,
                 .messages = {Event(NOTIFY_FILE_ERROR, 0)},
                 .left = Left::kNewDataSize},
        CutFault{.name = "WriteTheRiffSize",
                 .lengths = {0},
                 .failing = 11,
                 .line = kWriteFailed,
                 .messages = {Event(NOTIFY_WRITE_ERROR, 1)},
                 .left = Left::kNewDataSize},
        CutFault{.name = "FlushTheRiffSize",
                 .lengths = {0},
                 .failing = 12,
                 .line = kFlushFailed,
                 .messages = {Event(NOTIFY_WRITE_ERROR, 1)},
                 .left = Left::kNewSizes},
        CutFault{.name = "IdentityOfTheSourceAgain",
                 .lengths = {0},
                 .failing = 13,
                 .line = kReadFailed,
                 .messages = {Event(NOTIFY_FILE_ERROR, 0)},
                 .left = Left::kWhole},
        CutFault{.name = "SizeAgain",
                 .lengths = {0},
                 .failing = 14,
                 .line = kReadFailed,
                 .messages = {Event(NOTIFY_FILE_ERROR, 0)},
                 .left = Left::kWhole},
        CutFault{.name = "SeekToTheCut",
                 .lengths = {0},
                 .failing = 15,
                 .line = kSeekFailed,
                 .messages = {Event(NOTIFY_FILE_ERROR, 0)},
                 .left = Left::kNewSizes},
        CutFault{.name = "Cut",
                 .lengths = {0},
                 .failing = 16,
                 .line = "CClipwerk::MultiDivideCoreProcess() is failed by SetEndOfFile() 5",
                 .messages = {Event(NOTIFY_FILE_ERROR, 0)},
                 .left = Left::kNewSizes},
        CutFault{.name = "FlushTheCut",
                 .lengths = {0},
                 .failing = 17,
                 .line = kWriteFailed,
                 .messages = {Event(NOTIFY_WRITE_ERROR, 1)},
                 .left = Left::kCut},
        // Two outputs: the second piece's file (operation 7) and, after its identity is
        // recorded (8), its folder's entry (9) must reach stable storage before the source
        // may lose that audio.
        CutFault{.name = "FlushOfAPiece",
                 .lengths = {500, 0},
                 .failing = 7,
                 .line = kFlushFailed,
                 .messages = {Event(NOTIFY_WRITE_ERROR, 1)},
                 .left = Left::kWhole},
        CutFault{.name = "FlushOfAPiecesFolder",
                 .lengths = {500, 0},
                 .failing = 9,
                 .line = kFlushFailed,
                 .messages = {Event(NOTIFY_WRITE_ERROR, 1)},
                 .left = Left::kWhole}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
