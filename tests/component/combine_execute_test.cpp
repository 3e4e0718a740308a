// The combine execution: a new output and the in-place extension of the first input, as our
// own reader and independent readers see them; failures after the preparation; a stop and the
// free-space floor met in the middle of a copy; starts that must not run a job.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "component/clipwerk.h"
#include "platform/faults.h"
#include "platform/fs_trace.h"
#include "platform/volume.h"
#include "tests/support/native_codes.h"
#include "tests/support/probe_clipwerk.h"
#include "tests/support/space_clock.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using Probe = ProbeClipwerk;

// 8 kHz mono: one chunk of the copy is one second, 16,000 bytes.
const PcmFormat kMono = PcmFormat::Mono(8000);
constexpr size_t kChunk = 16000;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

Bytes Head(const Bytes& bytes, size_t count) { return Bytes(bytes.begin(), bytes.begin() + count); }

// The volume as a job sees it, call by call: ample space, and on call number `at` (counted
// from Rearm, once per chunk under its clock) an action of the test's. The worker runs the action,
// just before the write of the chunk that the call was made for.
class VolumeScript {
public:
    VolumeScript() {
        platform::SetVolumeSpaceHook([this](const std::string&, platform::VolumeSpace* space) {
            if (++calls_ == at_ && action_) {
                action_();
            }
            space->availableToUser = freeMB_.load() << 20;
            return true;
        });
    }
    ~VolumeScript() { platform::SetVolumeSpaceHook(nullptr); }
    // Set before the job starts.
    void At(int call, std::function<void()> action) {
        at_ = call;
        action_ = std::move(action);
    }
    void Rearm() { calls_ = 0; }
    void SetFreeMB(uint64_t mb) { freeMB_ = mb; }

private:
    SpaceClock clock_{SpaceClock::Mode::kGapAtEveryReading};
    std::atomic<int> calls_{0};
    int at_ = 0;
    std::function<void()> action_;
    std::atomic<uint64_t> freeMB_{100000};
};

#ifndef _WIN32
// What sox reports: channels, rate, bits and samples per channel.
std::string SoxInfo(const std::string& path) {
    std::string answer;
    for (const char* option : {"-c", "-r", "-b", "-s"}) {
        const std::string command = std::string("sox --i ") + option + " '" + path + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return "cannot run sox";
        }
        char line[256] = {};
        if (std::fgets(line, sizeof line, pipe) == nullptr) {
            line[0] = '\0';
        }
        ::pclose(pipe);
        std::string value(line);
        while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
            value.pop_back();
        }
        answer += (answer.empty() ? "" : " ") + value;
    }
    return answer;
}
#endif

// The independent reader, and sox where it runs, read `path` as `audio` in `format`.
void ExpectReadsAs(const std::string& path, const PcmFormat& format, const Bytes& audio) {
    const IndependentRead read = ReadIndependently(path);
    ASSERT_TRUE(read.ok) << path << ": " << read.error;
    EXPECT_EQ(format.channels, read.channels);
    EXPECT_EQ(2, read.sampleWidth);
    EXPECT_EQ(format.sampleRate, static_cast<uint32_t>(read.rate));
    EXPECT_EQ(audio.size() / format.blockAlign, read.frames);
    EXPECT_TRUE(audio == read.audio) << "the audio differs";
#ifndef _WIN32
    EXPECT_EQ(std::to_string(format.channels) + " " + std::to_string(format.sampleRate) + " 16 " +
                  std::to_string(audio.size() / format.blockAlign),
              SoxInfo(path));
#endif
}

struct Job {
    TempDir dir;
    LogCapture log{dir};
    Probe object;
    ClientWindow window;
    VolumeScript volume;
    std::vector<std::string> inputs;
    std::string output = dir.File("out.wav");

    Job() { window.Attach(&object); }

    std::string Input(const std::string& name, const Bytes& wave) {
        inputs.push_back(dir.File(name));
        WriteFile(inputs.back(), wave);
        return inputs.back();
    }
    HRESULT Prepare() {
        BstrArray names(inputs);
        Bstr out(output);
        return object.InitMultiCombineWave(names.data(), names.size(), out.get());
    }
    // Starts the prepared job and waits until the worker has let go of the object, so that
    // every write of the job, the failed flag included, is done.
    HRESULT Run() {
        volume.Rearm();
        EXPECT_EQ(S_OK, object.DoMultiCombine());
        WaitForWorker();
        USHORT percent = 0;
        const HRESULT ended = object.GetCurrentProgress(&percent);
        EXPECT_EQ(100, percent);
        return ended;
    }
    void WaitForWorker() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (object.references() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(0u, object.references()) << "the job did not end";
    }
    // Prepares and runs, expecting the preparation to pass.
    HRESULT PrepareAndRun() {
        const HRESULT prepared = Prepare();
        EXPECT_EQ(S_OK, prepared) << Log();
        return prepared == S_OK ? Run() : prepared;
    }
    std::string Log() const { return ::testing::PrintToString(log.Lines()); }
};

// Our own header check, as a single-input preparation sees the file: its audio size.
uint32_t AcceptedDataSize(const std::string& path) {
    TempDir dir;
    Probe checker;
    BstrArray names({path});
    Bstr out(dir.File("unused.wav"));
    if (checker.InitMultiCombineWave(names.data(), 1, out.get()) != S_OK) {
        return UINT32_MAX;
    }
    return checker.m_dwTotalBytes;
}

TEST(CombineExecute, TwoInputsIntoANewOutput) {
    Job job;
    const Bytes first = PatternAudio(1000, 1);
    const Bytes second = PatternAudio(2000, 2);
    job.Input("a.wav", CanonicalWave(kMono, first));
    job.Input(
        "b.wav",
        WaveBuilder().Fmt(kMono).Fact(1000).Data(second).Chunk("LIST", Bytes(9, 'x')).Build());
    const Bytes secondFile = ReadFile(job.inputs[1]);
    ASSERT_EQ(S_FALSE, job.PrepareAndRun()) << job.Log();

    const Bytes out = ReadFile(job.output);
    ASSERT_EQ(3044u, out.size());
    EXPECT_EQ(3036u, GetU32(out, 4));
    EXPECT_EQ(3000u, GetU32(out, 40));
    EXPECT_EQ(CanonicalWave(kMono, Join({first, second})), out);
    EXPECT_EQ(secondFile, ReadFile(job.inputs[1]));
    ExpectReadsAs(job.output, kMono, Join({first, second}));
    EXPECT_TRUE(job.window.Drain().empty());
    EXPECT_TRUE(job.log.Lines().empty()) << job.Log();
    EXPECT_EQ(job.object.m_dwTotalBytes, job.object.m_dwProcessedBytes);
}

// The first input keeps every header byte but its two size fields, its fact chunk included.
TEST(CombineExecute, TwoInputsInPlaceBehindAFactChunk) {
    Job job;
    const Bytes first = PatternAudio(1000, 1);
    const Bytes second = PatternAudio(2000, 2);
    job.output = job.Input("a.wav", WaveBuilder().Fmt(kMono).Fact(500).Data(first).Build());
    job.Input("b.wav", CanonicalWave(kMono, second));
    Bytes expected = ReadFile(job.output);
    ASSERT_EQ(1056u, expected.size());
    ASSERT_EQ(S_FALSE, job.PrepareAndRun()) << job.Log();

    SetU32(expected, 4, 3048);
    SetU32(expected, 52, 3000);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(expected, ReadFile(job.output));
    ExpectReadsAs(job.output, kMono, Join({first, second}));
    EXPECT_TRUE(job.window.Drain().empty());
    EXPECT_TRUE(job.log.Lines().empty()) << job.Log();
}

// A single input to a new output: its audio alone behind a canonical header, its other chunks
// left behind.
TEST(CombineExecute, OneInputIntoANewOutput) {
    Job job;
    const Bytes audio = PatternAudio(3000);
    job.Input(
        "a.wav",
        WaveBuilder().Fmt(kMono).Fact(1500).Data(audio).Chunk("LIST", Bytes(40, 'x')).Build());
    ASSERT_EQ(S_FALSE, job.PrepareAndRun()) << job.Log();
    EXPECT_EQ(CanonicalWave(kMono, audio), ReadFile(job.output));
}

// A single input in place has nothing to append: the file stays byte for byte, a chunk after
// its audio included.
TEST(CombineExecute, OneInputInPlaceLeavesTheFileAsItWas) {
    Job job;
    job.output = job.Input(
        "a.wav",
        WaveBuilder().Fmt(kMono).Data(PatternAudio(3000)).Chunk("LIST", Bytes(40, 'x')).Build());
    const Bytes before = ReadFile(job.output);
    ASSERT_EQ(S_FALSE, job.PrepareAndRun()) << job.Log();
    EXPECT_EQ(before, ReadFile(job.output));
}

// A chunk after the first input's audio is overwritten by the appended audio, and what is left
// of it behind that audio is cut away.
TEST(CombineExecute, InPlaceTargetEndsRightAfterTheAppendedAudio) {
    Job job;
    const Bytes first = PatternAudio(1000, 1);
    const Bytes second = PatternAudio(2000, 2);
    job.output = job.Input(
        "a.wav", WaveBuilder().Fmt(kMono).Data(first).Chunk("LIST", Bytes(5000, 'x')).Build());
    job.Input("b.wav", CanonicalWave(kMono, second));
    ASSERT_EQ(S_FALSE, job.PrepareAndRun()) << job.Log();

    EXPECT_EQ(CanonicalWave(kMono, Join({first, second})), ReadFile(job.output));
    EXPECT_EQ(3000u, AcceptedDataSize(job.output));
    ExpectReadsAs(job.output, kMono, Join({first, second}));
}

// An output that is the first input under another name extends that input; it is never
// created anew over it.
#ifndef _WIN32
TEST(CombineExecute, FirstInputUnderAnotherNameIsExtendedInPlace) {
    Job job;
    const Bytes first = PatternAudio(1000, 1);
    const Bytes second = PatternAudio(2000, 2);
    job.Input("a.wav", CanonicalWave(kMono, first));
    job.Input("b.wav", CanonicalWave(kMono, second));
    ASSERT_EQ(0, ::symlink("a.wav", job.output.c_str()));
    ASSERT_EQ(S_FALSE, job.PrepareAndRun()) << job.Log();
    EXPECT_EQ(CanonicalWave(kMono, Join({first, second})), ReadFile(job.inputs[0]));
    struct stat link {};
    ASSERT_EQ(0, ::lstat(job.output.c_str(), &link));
    EXPECT_TRUE(S_ISLNK(link.st_mode));
}
#endif

struct IndependentCase {
    const char* name;
    PcmFormat format;
    bool inPlace;
    uint32_t extraBytes = 0;  // behind each input's last whole frame
};

Bytes WholeFrames(const Bytes& audio, uint32_t blockAlign) {
    return Head(audio, audio.size() / blockAlign * blockAlign);
}

class CombinedAudio : public ::testing::TestWithParam<IndependentCase> {};

// Several chunks per input and sizes that are no multiple of a chunk: independent readers see
// the format, the frame count and the inputs' audio in order. Only whole frames of each input
// are copied: the bytes of an incomplete frame would shift every sample behind them (by one
// byte into noise, by two into left and right swapped).
TEST_P(CombinedAudio, IndependentReadersSeeTheInputsAudioInOrder) {
    const PcmFormat& format = GetParam().format;
    Job job;
    std::vector<Bytes> parts;
    for (const size_t seconds4 : {9, 2, 5}) {  // quarter seconds
        parts.push_back(PatternAudio(
            format.avgBytesPerSec / 4 * seconds4 + format.blockAlign * 3 + GetParam().extraBytes,
            static_cast<uint32_t>(parts.size() + 1)));
        job.Input("in" + std::to_string(parts.size()) + ".wav",
                  CanonicalWave(format, parts.back()));
    }
    if (GetParam().inPlace) {
        job.output = job.inputs[0];
    }
    ASSERT_EQ(S_FALSE, job.PrepareAndRun()) << job.Log();
    ExpectReadsAs(
        job.output, format,
        Join({WholeFrames(parts[0], format.blockAlign), WholeFrames(parts[1], format.blockAlign),
              WholeFrames(parts[2], format.blockAlign)}));
}

void PrintTo(const IndependentCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Layouts, CombinedAudio,
    ::testing::Values(IndependentCase{"StereoNew", PcmFormat::Stereo44k(), false},
                      IndependentCase{"StereoInPlace", PcmFormat::Stereo44k(), true},
                      IndependentCase{"StereoByteOverNew", PcmFormat::Stereo44k(), false, 1},
                      IndependentCase{"StereoByteOverInPlace", PcmFormat::Stereo44k(), true, 1},
                      IndependentCase{"StereoSampleOverNew", PcmFormat::Stereo44k(), false, 2},
                      IndependentCase{"StereoSampleOverInPlace", PcmFormat::Stereo44k(), true, 2},
                      // A quarter second of 22,050 Hz mono is an odd number of bytes.
                      IndependentCase{"MonoNew", PcmFormat::Mono(22050), false},
                      IndependentCase{"MonoInPlace", PcmFormat::Mono(22050), true}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr const char* kCaller = "CClipwerk::MultiCombineCoreProcess() is failed by ";

TEST(CombineExecute, OutputDirectoryRemovedAfterThePreparation) {
    Job job;
    job.Input("a.wav", CanonicalWave(kMono, PatternAudio(1000)));
    job.Input("b.wav", CanonicalWave(kMono, PatternAudio(2000)));
    ASSERT_TRUE(std::filesystem::create_directory(job.dir.File("sub")));
    job.output = job.dir.File("sub/out.wav");
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    ASSERT_TRUE(std::filesystem::remove(job.dir.File("sub")));
    EXPECT_EQ(E_FAIL, job.Run());
    EXPECT_EQ(std::vector<std::string>{kCaller + Failed("CreateFile()", kNoFolderCode)},
              job.log.Lines());
    EXPECT_EQ(std::vector<Posted>({{kEventMessage, NOTIFY_FILE_ERROR, 0}}), job.window.Drain());
}

#ifndef _WIN32
// The output keeps what was written, behind a header that still says 0 bytes.
TEST(CombineExecute, ThirdOfFourInputsRemovedAfterThePreparation) {
    Job job;
    std::vector<Bytes> parts;
    for (uint32_t i = 0; i < 4; ++i) {
        parts.push_back(PatternAudio(kChunk + 1000 * i, i + 1));
        job.Input("in" + std::to_string(i) + ".wav", CanonicalWave(kMono, parts.back()));
    }
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    ASSERT_EQ(0, ::unlink(job.inputs[2].c_str()));
    EXPECT_EQ(E_FAIL, job.Run());
    EXPECT_EQ(std::vector<std::string>{kCaller + Failed("CreateFile()", kNoFileCode)},
              job.log.Lines());
    EXPECT_EQ(std::vector<Posted>({{kEventMessage, NOTIFY_FILE_ERROR, 0}}), job.window.Drain());
    EXPECT_EQ(Join({CanonicalWave(kMono, {}), parts[0], parts[1]}), ReadFile(job.output));
}
#else
// Windows: the inputs are held from the preparation on, shared for reading only, so none can be
// removed before the job has read it.
TEST(CombineExecute, ThirdOfFourInputsCannotBeRemovedAfterThePreparation) {
    Job job;
    std::vector<Bytes> parts;
    for (uint32_t i = 0; i < 4; ++i) {
        parts.push_back(PatternAudio(kChunk + 1000 * i, i + 1));
        job.Input("in" + std::to_string(i) + ".wav", CanonicalWave(kMono, parts.back()));
    }
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    EXPECT_NE(0, ::unlink(job.inputs[2].c_str()));
    // Nor renamed over, nor opened for writing.
    const std::string other = job.Input("other.wav", CanonicalWave(kMono, PatternAudio(100, 9)));
    job.inputs.pop_back();
    EXPECT_FALSE(::MoveFileExA(other.c_str(), job.inputs[2].c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(nullptr, std::fopen(job.inputs[3].c_str(), "ab"));
    EXPECT_EQ(S_FALSE, job.Run());
    EXPECT_TRUE(job.log.Lines().empty()) << job.Log();
    ExpectReadsAs(job.output, kMono, Join({parts[0], parts[1], parts[2], parts[3]}));
}
#endif

// The copy moves its chunks in batches of 61 (960 KiB): a batch in which a check said no is
// not written at all.
constexpr size_t kBatchChunks = 61;

// Three inputs of 3, `secondChunks` and 2 chunks; a volume query action runs at the check of
// chunk `call`, counted from the preparation's own query.
struct ThreeInputs {
    Job job;
    std::vector<Bytes> parts;

    explicit ThreeInputs(const Bytes& firstWave = {}, size_t secondChunks = 5)
        : parts{PatternAudio(3 * kChunk, 1), PatternAudio(secondChunks * kChunk, 2),
                PatternAudio(2 * kChunk, 3)} {
        job.Input("a.wav", firstWave.empty() ? CanonicalWave(kMono, parts[0]) : firstWave);
        job.Input("b.wav", CanonicalWave(kMono, parts[1]));
        job.Input("c.wav", CanonicalWave(kMono, parts[2]));
    }
    // The first input's audio and the first batch of the second input's.
    Bytes UpToSecondBatchOfSecondInput() const {
        return Join({parts[0], Head(parts[1], kBatchChunks * kChunk)});
    }
};

// The stop met in the second batch of the second input's copy: a valid file with the audio up
// to that batch, and the job a success.
TEST(CombineExecute, StopDuringTheSecondInputsCopy) {
    ThreeInputs scene({}, 70);
    Job& job = scene.job;
    job.volume.At(5 + kBatchChunks, [&job] { job.object.StopProcess(); });
    ASSERT_EQ(S_FALSE, job.PrepareAndRun()) << job.Log();
    const Bytes kept = scene.UpToSecondBatchOfSecondInput();
    EXPECT_EQ(CanonicalWave(kMono, kept), ReadFile(job.output));
    ExpectReadsAs(job.output, kMono, kept);
    EXPECT_TRUE(job.window.Drain().empty());
    EXPECT_TRUE(job.log.Lines().empty()) << job.Log();
}

// In place, the stop leaves the first input's own header (fact chunk and all) with the sizes of
// the audio appended up to the stop, never a canonical header over it; the LIST chunk that
// followed its audio is gone.
TEST(CombineExecute, StopDuringTheSecondInputsCopyInPlace) {
    const Bytes firstAudio = PatternAudio(3 * kChunk, 1);
    ThreeInputs scene(WaveBuilder()
                          .Fmt(kMono)
                          .Fact(3 * kChunk / 2)
                          .Data(firstAudio)
                          .Chunk("LIST", Bytes(10 * kChunk, 'x'))
                          .Build(),
                      70);
    Job& job = scene.job;
    job.output = job.inputs[0];
    const Bytes header = Head(ReadFile(job.output), 56);
    // In place the first input's audio is already there: the copies begin with the second.
    job.volume.At(2 + kBatchChunks, [&job] { job.object.StopProcess(); });
    ASSERT_EQ(S_FALSE, job.PrepareAndRun()) << job.Log();

    const Bytes kept = scene.UpToSecondBatchOfSecondInput();
    Bytes expected = header;
    SetU32(expected, 4, static_cast<uint32_t>(56 + kept.size() - 8));
    SetU32(expected, 52, static_cast<uint32_t>(kept.size()));
    expected.insert(expected.end(), kept.begin(), kept.end());
    EXPECT_EQ(expected, ReadFile(job.output));
    EXPECT_EQ(kept.size(), AcceptedDataSize(job.output));
    ExpectReadsAs(job.output, kMono, kept);
    EXPECT_TRUE(job.window.Drain().empty());
    EXPECT_TRUE(job.log.Lines().empty()) << job.Log();
}

// The floor crossed at the check of the second input's second chunk: the batch that holds it is
// not written, the stop request stays raised, and the job fails.
TEST(CombineExecute, FloorCrossedDuringACopy) {
    ThreeInputs scene;
    Job& job = scene.job;
    job.volume.At(6, [&job] { job.volume.SetFreeMB(10); });
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    EXPECT_EQ(E_FAIL, job.Run());
    EXPECT_EQ(std::vector<std::string>({"CClipwerk::CopyAudioData() is failed by HardDiskRemain "
                                        "shortage 10/50",
                                        std::string(kCaller) + "CopyAudioData() 0x80004005"}),
              job.log.Lines());
    EXPECT_EQ(std::vector<Posted>({{kEventMessage, NOTIFY_COPY_ERROR, 0}}), job.window.Drain());
    EXPECT_EQ(1, job.object.m_lStopFlag);
    EXPECT_EQ(Join({CanonicalWave(kMono, {}), scene.parts[0]}), ReadFile(job.output));
}

// In place, a failure puts the first input back as it was, byte for byte (the chunk behind its
// audio included), before the job reports it: a target left extended would hold part of the
// audio twice once the job is run again.
struct InPlaceFailure {
    const char* name;
    std::function<void(Job&)> arrange;  // after the preparation
    std::vector<std::string> log;
    WPARAM event;
    size_t secondChunks = 5;
};

void PrintTo(const InPlaceFailure& c, std::ostream* out) { *out << c.name; }

class InPlaceTarget : public ::testing::TestWithParam<InPlaceFailure> {};

TEST_P(InPlaceTarget, IsPutBackAsItWasAfterAFailure) {
    const InPlaceFailure& failure = GetParam();
    const Bytes firstAudio = PatternAudio(3 * kChunk, 1);
    ThreeInputs scene(
        WaveBuilder().Fmt(kMono).Data(firstAudio).Chunk("LIST", Bytes(10 * kChunk, 'x')).Build(),
        failure.secondChunks);
    Job& job = scene.job;
    job.output = job.inputs[0];
    const Bytes before = ReadFile(job.output);
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    failure.arrange(job);
    EXPECT_EQ(E_FAIL, job.Run());
    platform::faults::Disarm();
    job.volume.SetFreeMB(100000);  // room again for the check below
    EXPECT_EQ(failure.log, job.log.Lines());
    EXPECT_EQ(std::vector<Posted>({{kEventMessage, failure.event, 0}}), job.window.Drain());
    EXPECT_EQ(before, ReadFile(job.output));
    ExpectReadsAs(job.output, kMono, firstAudio);
}

const std::string kCopyLine = std::string(kCaller) + "CopyAudioData() 0x80004005";

// Windows holds the inputs shared for reading only: none can be removed before its turn.
std::vector<InPlaceFailure> InPlaceFailures() {
    std::vector<InPlaceFailure> rows = {
        InPlaceFailure{
            .name = "FloorCrossed",
            .arrange =
                [](Job& job) {
                    job.volume.At(2 + kBatchChunks, [&job] { job.volume.SetFreeMB(10); });
                },
            .log = {"CClipwerk::CopyAudioData() is failed by HardDiskRemain shortage 10/50",
                    kCopyLine},
            .event = NOTIFY_COPY_ERROR,
            .secondChunks = 70},
        // The first batch written short: its bytes that did land over the chunk behind the
        // audio are written over again with that chunk.
        InPlaceFailure{.name = "ShortWrite",
                       .arrange =
                           [](Job& job) {
                               job.volume.At(2, [] {
                                   platform::faults::Arm(1, platform::faults::Kind::kShortWrite,
                                                         ENOSPC);
                               });
                           },
                       .log = {"CClipwerk::CopyAudioData() is failed by WriteFile() 28", kCopyLine},
                       .event = NOTIFY_COPY_ERROR}};
#ifndef _WIN32
    const std::vector<InPlaceFailure> removed = {
        InPlaceFailure{.name = "ThirdInputRemoved",
                       .arrange = [](Job& job) { ASSERT_EQ(0, ::unlink(job.inputs[2].c_str())); },
                       .log = {kCaller + Failed("CreateFile()", kNoFileCode)},
                       .event = NOTIFY_FILE_ERROR},
        InPlaceFailure{.name = "SecondInputRemoved",
                       .arrange = [](Job& job) { ASSERT_EQ(0, ::unlink(job.inputs[1].c_str())); },
                       .log = {kCaller + Failed("CreateFile()", kNoFileCode)},
                       .event = NOTIFY_FILE_ERROR}};
    rows.insert(rows.end(), removed.begin(), removed.end());
#endif
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Failures, InPlaceTarget, ::testing::ValuesIn(InPlaceFailures()),
                         [](const auto& info) { return std::string(info.param.name); });

// In place, the appended audio reaches storage before the sizes count it, and each size is
// on storage before the next step: at every instant the target reads as its own audio or as
// all of it. A flush that fails fails the job, and the target is put back.
TEST(CombineExecute, InPlaceAppendedAudioIsOnStorageBeforeTheSizesCountIt) {
    ThreeInputs scene;
    Job& job = scene.job;
    job.output = job.inputs[0];
    std::vector<platform::fs_trace::Event> events;
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    platform::fs_trace::Start([&events, &job](const platform::fs_trace::Event& e) {
        if (e.path == job.inputs[0]) {
            events.push_back(e);
        }
    });
    EXPECT_EQ(S_FALSE, job.Run());
    platform::fs_trace::Stop();
    using Op = platform::fs_trace::Op;
    std::string order;
    for (const auto& e : events) {
        const bool field =
            e.op == Op::kWrite && e.bytes.size() == 4 && (e.offset == 4 || e.offset == 40);
        order += e.op == Op::kFlush ? "F"
                 : e.op == Op::kCut ? "C"
                 : field            ? (e.offset == 4 ? "R" : "D")
                                    : "a";
    }
    // Audio written, flushed; the RIFF size, flushed; the data size, flushed; cut, flushed.
    ASSERT_GE(order.size(), 9u) << order;
    EXPECT_EQ("aFRFDFCF", order.substr(order.size() - 8)) << order;
    ExpectReadsAs(job.output, kMono, Join({scene.parts[0], scene.parts[1], scene.parts[2]}));

    // Each flush of the target failing in turn: the job fails and the target is as it was.
    int flushesFailed = 0;
    for (uint64_t n = 1; n < 200 && flushesFailed < 4; ++n) {
        ThreeInputs again;
        Job& retry = again.job;
        retry.output = retry.inputs[0];
        const Bytes before = ReadFile(retry.output);
        ASSERT_EQ(S_OK, retry.Prepare()) << retry.Log();
        platform::faults::Arm(n, platform::faults::Kind::kFail, EIO);
        const HRESULT ended = retry.Run();
        platform::faults::Disarm();
        const std::vector<std::string> lines = retry.log.Lines();
        if (lines.empty() || lines.back() != std::string(kCaller) + "FlushFileBuffers() 5") {
            continue;
        }
        ++flushesFailed;
        EXPECT_EQ(E_FAIL, ended);
        EXPECT_EQ(before, ReadFile(retry.output)) << "after the flush at operation " << n;
    }
    EXPECT_EQ(4, flushesFailed);
}

// Another program changed the first input between the plan and the job: nothing is appended
// and the file is left as it was found.
TEST(CombineExecute, InPlaceTargetChangedAfterThePlanIsLeftAsFound) {
    ThreeInputs scene;
    Job& job = scene.job;
    job.output = job.inputs[0];
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    Bytes changed = ReadFile(job.inputs[0]);
    changed.resize(changed.size() - 2);
    WriteFile(job.inputs[0], changed);
    EXPECT_EQ(E_FAIL, job.Run());
    EXPECT_EQ(std::vector<std::string>{std::string(kCaller) + "FileChanged"}, job.log.Lines());
    EXPECT_EQ(std::vector<Posted>({{kEventMessage, NOTIFY_FILE_ERROR, 0}}), job.window.Drain());
    EXPECT_EQ(changed, ReadFile(job.inputs[0]));
}

// Behind the first input's audio more than can be kept for a failure: the failed job leaves
// the target ending behind its own audio, with sizes for it.
TEST(CombineExecute, InPlaceTargetWithALargeChunkBehindItsAudioKeepsItsAudio) {
    const Bytes firstAudio = PatternAudio(3 * kChunk, 1);
    ThreeInputs scene(
        WaveBuilder().Fmt(kMono).Data(firstAudio).Chunk("LIST", Bytes(80 * kChunk, 'x')).Build(),
        70);
    Job& job = scene.job;
    job.output = job.inputs[0];
    job.volume.At(2 + kBatchChunks, [&job] { job.volume.SetFreeMB(10); });
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    EXPECT_EQ(E_FAIL, job.Run());
    job.volume.SetFreeMB(100000);
    EXPECT_EQ(CanonicalWave(kMono, firstAudio), ReadFile(job.output));
    ExpectReadsAs(job.output, kMono, firstAudio);
}

// A first input whose data chunk claims more audio than the file holds: appending behind the
// claim would count a hole as its audio. The job fails as the copy of that input would for a
// new output, and the file is left alone.
TEST(CombineExecute, InPlaceTargetShortOfItsClaimedAudioIsLeftAlone) {
    Job job;
    Bytes first = WaveBuilder().Fmt(kMono).DataClaiming(5000, PatternAudio(1000)).Build();
    SetU32(first, 4, static_cast<uint32_t>(first.size() - 8));
    job.output = job.Input("a.wav", first);
    job.Input("b.wav", CanonicalWave(kMono, PatternAudio(2000, 2)));
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    EXPECT_EQ(E_FAIL, job.Run());
    EXPECT_EQ(std::vector<std::string>{std::string(kCaller) + "UnexpectedEndOfFile"},
              job.log.Lines());
    EXPECT_EQ(std::vector<Posted>({{kEventMessage, NOTIFY_COPY_ERROR, 0}}), job.window.Drain());
    EXPECT_EQ(first, ReadFile(job.output));
}

// A first input that claims one byte of an incomplete frame more than the file holds has all
// of its whole frames: the appended audio goes behind them, where that byte would have been
// written over anyway.
TEST(CombineExecute, InPlaceTargetMissingOnlyTheByteOfAnIncompleteFrameIsExtended) {
    Job job;
    const Bytes firstAudio = PatternAudio(1000, 1);
    const Bytes second = PatternAudio(2000, 2);
    Bytes first = WaveBuilder().Fmt(kMono).DataClaiming(1001, firstAudio).Build();
    SetU32(first, 4, static_cast<uint32_t>(first.size() - 8));
    job.output = job.Input("a.wav", first);
    job.Input("b.wav", CanonicalWave(kMono, second));
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    ASSERT_EQ(S_FALSE, job.Run()) << job.Log();
    EXPECT_EQ(CanonicalWave(kMono, Join({firstAudio, second})), ReadFile(job.output));
    ExpectReadsAs(job.output, kMono, Join({firstAudio, second}));
}

// In place with nothing to append, a stop before the first chunk or later inputs without
// audio, the target keeps every byte, the chunk after its audio included.
TEST(CombineExecute, InPlaceTargetWithNothingAppendedStaysAsItWas) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"stop requested between the preparation and the start", true},
        {"later inputs without audio", false}};
    for (const auto& [label, stopFirst] : cases) {
        SCOPED_TRACE(label);
        Job job;
        job.output = job.Input("a.wav", WaveBuilder()
                                            .Fmt(kMono)
                                            .Data(PatternAudio(kChunk))
                                            .Chunk("LIST", Bytes(3000, 'x'))
                                            .Build());
        job.Input("b.wav", CanonicalWave(kMono, stopFirst ? PatternAudio(kChunk, 2) : Bytes{}));
        job.Input("c.wav", CanonicalWave(kMono, stopFirst ? PatternAudio(kChunk, 3) : Bytes{}));
        const Bytes before = ReadFile(job.output);
        ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
        if (stopFirst) {
            job.object.StopProcess();
        }
        ASSERT_EQ(S_FALSE, job.Run()) << job.Log();
        EXPECT_EQ(before, ReadFile(job.output));
        EXPECT_TRUE(job.log.Lines().empty()) << job.Log();
    }
}

// A chunk write that stores only part of its bytes fails the copy: going on would give a file
// whose header counts audio that is not there.
TEST(CombineExecute, AShortChunkWriteFailsTheJob) {
    ThreeInputs scene;
    Job& job = scene.job;
    job.volume.At(5, [] { platform::faults::Arm(1, platform::faults::Kind::kShortWrite, ENOSPC); });
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    EXPECT_EQ(E_FAIL, job.Run());
    platform::faults::Disarm();
    EXPECT_EQ(std::vector<std::string>({"CClipwerk::CopyAudioData() is failed by WriteFile() 28",
                                        std::string(kCaller) + "CopyAudioData() 0x80004005"}),
              job.log.Lines());
    EXPECT_EQ(std::vector<Posted>({{kEventMessage, NOTIFY_COPY_ERROR, 0}}), job.window.Drain());
    EXPECT_EQ(0u, GetU32(ReadFile(job.output), 40)) << "the header claims audio";
}

// While a job runs, neither a second start nor a new preparation may touch its state; the job
// then ends as if nothing had been asked.
TEST(CombineExecute, StartsAndPreparationsWhileRunningAreRefused) {
    ThreeInputs scene;
    Job& job = scene.job;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    job.volume.At(2, [&] {
        held = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!release && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    job.volume.Rearm();
    ASSERT_EQ(S_OK, job.object.DoMultiCombine());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!held && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!held) {
        release = true;
        job.WaitForWorker();
        FAIL() << "the job never reached its second chunk: " << job.Log();
    }
    USHORT percent = 0;
    EXPECT_EQ(S_OK, job.object.GetCurrentProgress(&percent));
    EXPECT_EQ(CLIPWERK_E_BUSY, job.object.DoMultiCombine());
    EXPECT_EQ(CLIPWERK_E_BUSY, job.object.DoMultiDivide());
    BstrArray names({job.inputs[1]});
    Bstr out(job.dir.File("other.wav"));
    EXPECT_EQ(CLIPWERK_E_BUSY, job.object.InitMultiCombineWave(names.data(), 1, out.get()));
    release = true;
    job.WaitForWorker();
    EXPECT_EQ(S_FALSE, job.object.GetCurrentProgress(&percent));
    EXPECT_EQ(CanonicalWave(kMono, Join({scene.parts[0], scene.parts[1], scene.parts[2]})),
              ReadFile(job.output));
    EXPECT_FALSE(FileExists(job.dir.File("other.wav")));
}

// A divide preparation has replaced the shared tables: a combine start is refused and touches
// no file.
TEST(CombineExecute, StartAfterADividePreparationIsRefused) {
    Job job;
    job.Input("a.wav", CanonicalWave(kMono, PatternAudio(3 * kChunk)));
    job.Input("b.wav", CanonicalWave(kMono, PatternAudio(kChunk)));
    ASSERT_EQ(S_OK, job.Prepare()) << job.Log();
    BstrArray pieces({job.dir.File("p1.wav"), job.dir.File("p2.wav")});
    ULONG lengths[] = {1000, 0};
    Bstr source(job.inputs[0]);
    ASSERT_EQ(S_OK, job.object.InitMultiDivideWave(source.get(), 2, pieces.data(), lengths))
        << job.Log();
    const Bytes before = ReadFile(job.inputs[0]);
    EXPECT_EQ(E_UNEXPECTED, job.object.DoMultiCombine());
    job.WaitForWorker();
    EXPECT_FALSE(FileExists(job.output));
    EXPECT_FALSE(FileExists(job.dir.File("p1.wav")));
    EXPECT_EQ(before, ReadFile(job.inputs[0]));
    EXPECT_TRUE(job.window.Drain().empty());
}

// Without a preparation, on a new object or after a finished job, a start opens no file,
// posts nothing and ends well.
TEST(CombineExecute, StartWithoutAPreparationTouchesNothing) {
    Job job;
    EXPECT_EQ(S_FALSE, job.Run());
    job.Input("a.wav", CanonicalWave(kMono, PatternAudio(1000)));
    job.Input("b.wav", CanonicalWave(kMono, PatternAudio(2000)));
    ASSERT_EQ(S_FALSE, job.PrepareAndRun()) << job.Log();
    const Bytes combined = ReadFile(job.output);
    ASSERT_EQ(0, ::unlink(job.inputs[0].c_str()));
    EXPECT_EQ(S_FALSE, job.Run());
    EXPECT_EQ(combined, ReadFile(job.output));
    EXPECT_TRUE(job.window.Drain().empty());
    EXPECT_TRUE(job.log.Lines().empty()) << job.Log();
}

}  // namespace
}  // namespace clipwerk::test
