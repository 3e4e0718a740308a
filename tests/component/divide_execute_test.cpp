// The divide execution: the files it makes, the in-place cut of the source, and the messages
// the client receives for every way a job can end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "platform/faults.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/volume.h"
#include "tests/support/links.h"
#include "tests/support/native_codes.h"
#include "tests/support/space_clock.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// Runs divide jobs on real files in a temporary folder and compares the outputs, the posted
// messages, the progress answer and the log with expected values. Scene holds everything one job
// needs; its Run prepares, calls an optional hook, starts and waits. VolumeScript replaces the
// free-space query, and since the copy asks once per chunk, the number of a query marks an exact
// point in a job at which a test can stop it, take away room or arm a write fault. Such a script
// has to be set before the preparation, whose own query is number 1.
constexpr uint32_t kTenSecondBytes = 1764000;  // 10 s of 44,100 Hz 16-bit stereo
constexpr uint32_t kSecond = 176400;           // one chunk of the copy
// No file has this size, so it can stand for a file that does not exist; this is why expected
// sizes are signed 64-bit values. In EndCase::dataSize the same value turns the check off.
constexpr int64_t kAbsent = -1;

// Answers every volume query with plenty of room and lets a test act at the n-th query. The
// preparation asks once; under this clock the copy asks once per chunk, before writing it.
class VolumeScript {
public:
    using Action = std::function<void(platform::VolumeSpace*)>;

    // The hook captures this, so the script must stay at one address and clear the hook before it
    // goes away.
    VolumeScript() {
        platform::SetVolumeSpaceHook([this](const std::string& path, platform::VolumeSpace* space) {
            return Answer(path, space);
        });
    }
    ~VolumeScript() {
        platform::SetVolumeSpaceHook(nullptr);
        // A fault that was armed but not met would otherwise wait for a file operation of a later
        // test.
        platform::faults::Disarm();
    }
    // Counts from the queries already answered: before the preparation At(5) is the fifth query,
    // after three queries At(1) is the fourth. A number of 0 has passed already and so does not
    // fire. Setting the same query twice keeps the later action.
    void At(int call, Action action) {
        std::lock_guard<std::mutex> guard(lock_);
        actions_[calls_ + call] = std::move(action);
    }
    // The query fails with `error`, as the system would.
    void FailAt(int call, int error) {
        std::lock_guard<std::mutex> guard(lock_);
        // For a query that also has an action the failure wins: Answer returns before the action
        // would run.
        failures_[calls_ + call] = error;
    }
    // A copy, taken under the lock, since the running job may be adding paths.
    std::vector<std::string> Paths() const {
        std::lock_guard<std::mutex> guard(lock_);
        return paths_;
    }

private:
    bool Answer(const std::string& path, platform::VolumeSpace* space) {
        // Copied out under the lock and run after it is released: the mutex is not recursive, so
        // an action that came back to At, FailAt or Paths would otherwise block itself.
        Action action;
        {
            std::lock_guard<std::mutex> guard(lock_);
            paths_.push_back(path);
            // Incremented before the lookup, so the first query is number 1; the failure lookup
            // below uses the same number.
            if (auto found = actions_.find(++calls_); found != actions_.end()) {
                action = found->second;
            }
            if (auto found = failures_.find(calls_); found != failures_.end()) {
                platform::SetLastError(found->second);
                return false;
            }
        }
        // 100,000 MiB, far above the floor of 50 that applies when a case sets none; the log line
        // with 100000/200000 shows this number.
        space->availableToUser = space->total = space->free = uint64_t{100000} << 20;
        // The action comes last so that it can overwrite the room just filled in, as kUnderFloor
        // does.
        if (action) {
            action(space);
        }
        return true;
    }

    // The query numbers used by the cases rest on this mode: it is what makes the copy ask for
    // every chunk. As the first member it is set before the constructor installs the hook and goes
    // after the destructor has removed it.
    SpaceClock clock_{SpaceClock::Mode::kGapAtEveryReading};
    mutable std::mutex lock_;
    int calls_ = 0;
    std::map<int, Action> actions_;
    std::map<int, int> failures_;
    std::vector<std::string> paths_;
};

// One object, its client window and its source file. The order of the members matters: log and
// source use dir in their initialisers, and as destruction runs backwards, the window and the
// object go before the volume hook and the folder.
struct Scene {
    TempDir dir;
    LogCapture log{dir};
    VolumeScript volume;
    ObjectRef object;
    ClientWindow window;
    std::string source = dir.File("source.wav");
    Bytes original;

    explicit Scene(const Bytes& wave) : original(wave) {
        WriteFile(source, wave);
        window.Attach(object.get());
    }
    // The names and lengths live only until this returns, which is before Run starts the job, so a
    // job run through it depends on the object keeping its own copies.
    HRESULT Prepare(const std::vector<std::string>& outputs, std::vector<ULONG> lengths) {
        BstrArray names(outputs);
        Bstr in(source);
        return object->InitMultiDivideWave(in.get(), names.size(), names.data(), lengths.data());
    }
    // Prepares, starts and waits; the progress query's answer once the job has ended.
    HRESULT Run(const std::vector<std::string>& outputs, std::vector<ULONG> lengths,
                const std::function<void()>& beforeStart = nullptr) {
        const HRESULT prepared = Prepare(outputs, std::move(lengths));
        // An expectation rather than an assertion, since ASSERT_ returns without a value and
        // cannot be used in a function with a result.
        EXPECT_EQ(S_OK, prepared) << ::testing::PrintToString(log.Lines());
        if (beforeStart) {
            beforeStart();
        }
        EXPECT_EQ(S_OK, object->DoMultiDivide());
        // S_FALSE when the job came to an end without error, a stop included, and E_FAIL when it
        // failed.
        return WaitForJob(object.get());
    }
    bool SourceKept() const { return ReadFile(source) == original; }
};

Bytes TenSeconds() { return CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(kTenSecondBytes)); }

int64_t SizeOrAbsent(const std::string& path) {
    return FileExists(path) ? static_cast<int64_t>(FileSize(path)) : kAbsent;
}

// The turn counts the pieces in the order they are made, from 1. In place that is the last piece
// first, so with several outputs Done(1) is then not the first output.
Posted Done(LPARAM turn) { return {kFileDoneMessage, NOTIFY_FILE_DONE, turn}; }
// Stops and failures arrive under this second message. lParam is the turn at which the job ended,
// or 0 for an empty piece and for a failed cut of the source.
Posted Event(WPARAM code, LPARAM lParam) { return {kEventMessage, code, lParam}; }

// --- The files of a divide ---------------------------------------------------------------

struct OutputCase {
    const char* name;
    PcmFormat format;
    uint32_t audioBytes;
    // Milliseconds. The last output takes the rest of the audio whatever its own length says.
    std::vector<ULONG> lengths;
    // Audio bytes expected in each output, without the 44-byte header.
    std::vector<uint32_t> pieceBytes;
};

// GoogleTest prints a case by this when a check fails, in place of a dump of its bytes.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class DivideOutputs : public ::testing::TestWithParam<OutputCase> {};

// Reads each output twice, once as raw bytes and once through ReadIndependently, and joins the
// pieces to show that no frame is lost, doubled or moved at a border.
TEST_P(DivideOutputs, EachPieceIsACanonicalFileOfTheSourceRange) {
    const OutputCase& param = GetParam();
    const Bytes audio = PatternAudio(param.audioBytes, 7);
    Scene scene(CanonicalWave(param.format, audio));
    std::vector<std::string> outputs;
    for (size_t i = 1; i <= param.lengths.size(); ++i) {
        outputs.push_back(scene.dir.File("piece" + std::to_string(i) + ".wav"));
    }
    ASSERT_EQ(S_FALSE, scene.Run(outputs, param.lengths))
        << ::testing::PrintToString(scene.log.Lines());

    std::vector<Posted> expected;
    Bytes joined;
    size_t offset = 0;
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Not in place the pieces are made in order, so turn i + 1 is output i.
        expected.push_back(Done(static_cast<LPARAM>(i + 1)));
        const uint32_t bytes = param.pieceBytes[i];
        const Bytes file = ReadFile(outputs[i]);
        ASSERT_EQ(44u + bytes, file.size()) << outputs[i];
        // The RIFF size leaves out the first 8 bytes of the file: 44 + 529,200 - 8 = 529,236.
        // Offset 40 holds the size of the data chunk.
        EXPECT_EQ(36u + bytes, GetU32(file, 4));
        EXPECT_EQ(bytes, GetU32(file, 40));
        const IndependentRead read = ReadIndependently(outputs[i]);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(param.format.channels, read.channels);
        EXPECT_EQ(2, read.sampleWidth);
        EXPECT_EQ(param.format.sampleRate, static_cast<uint32_t>(read.rate));
        EXPECT_EQ(bytes / param.format.blockAlign, read.frames);
        // The offset grows by the expected size and not by the size read, so one wrong piece does
        // not shift the comparison of the next.
        EXPECT_EQ(Bytes(audio.begin() + offset, audio.begin() + offset + bytes), read.audio);
        joined.insert(joined.end(), read.audio.begin(), read.audio.end());
        offset += bytes;
    }
    EXPECT_EQ(expected, scene.window.Drain());
    // Integer division drops an incomplete frame: 33,075 bytes at 2 bytes a frame leave 33,074.
    const size_t whole = audio.size() / param.format.blockAlign * param.format.blockAlign;
    EXPECT_EQ(Bytes(audio.begin(), audio.begin() + whole), joined);
    EXPECT_TRUE(scene.SourceKept());
    EXPECT_TRUE(scene.log.Lines().empty()) << ::testing::PrintToString(scene.log.Lines());

#ifndef _WIN32
    // sox, a third reader where it runs, counts the same samples.
    const std::string command = "soxi -s '" + outputs.back() + "' > '" + scene.dir.File("n") + "'";
    // The exit code is not 0 when soxi is absent, so off Windows this test needs sox installed.
    ASSERT_EQ(0, std::system(command.c_str()));
    const Bytes count = ReadFile(scene.dir.File("n"));
    // soxi counts samples per channel and ends the line: 705,600 / 4 gives 176400 and a newline.
    EXPECT_EQ(std::to_string(param.pieceBytes.back() / param.format.blockAlign) + "\n",
              std::string(count.begin(), count.end()));
#endif
}

// Piece sizes come from the sample rate and the frame size. 3,000 ms at 44,100 Hz are 132,300
// frames of 4 bytes, 529,200; the last piece takes 1,764,000 - 2 * 529,200 = 705,600. In the mono
// case 1 ms is 11.025 frames, cut to 11 and then to the even 10, so 20 bytes; 1,000 ms are 11,025
// frames, cut to 11,024, so 22,048; 33,074 - 22,068 = 11,006 remain. The two wrong byte rates, 0
// and 0xFFFFFFFF, must change no size.
INSTANTIATE_TEST_SUITE_P(Sources, DivideOutputs,
                         ::testing::Values(OutputCase{.name = "TenSecondsInThree",
                                                      .format = PcmFormat::Stereo44k(),
                                                      .audioBytes = kTenSecondBytes,
                                                      .lengths = {3000, 3000, 3000},
                                                      .pieceBytes = {529200, 529200, 705600}},
                                           // 11,025 Hz mono, lengths rounded to 2 frames, a
                                           // trailing odd byte in no piece.
                                           OutputCase{.name = "MonoWithTrailingByte",
                                                      .format = PcmFormat::Mono(11025),
                                                      .audioBytes = 33075,
                                                      .lengths = {1, 1000, 0},
                                                      .pieceBytes = {20, 22048, 11006}},
                                           // A byte rate the header gets wrong sizes no chunk.
                                           OutputCase{.name = "NoByteRate",
                                                      .format = {1, 2, 44100, 0, 4, 16},
                                                      .audioBytes = kTenSecondBytes,
                                                      .lengths = {3000, 0},
                                                      .pieceBytes = {529200, 1234800}},
                                           OutputCase{.name = "HugeByteRate",
                                                      .format = {1, 1, 8000, 0xFFFFFFFF, 2, 16},
                                                      .audioBytes = 48003,
                                                      .lengths = {1000, 0},
                                                      .pieceBytes = {16000, 32002}}),
                         [](const auto& info) { return std::string(info.param.name); });

// In place the source keeps the first piece: it is cut behind it, its two size fields are
// patched, and every other byte of its header stays.
struct InPlaceCase {
    const char* name;
    // Puts a fact chunk before the audio and a LIST chunk behind it, so that the header is longer
    // than 44 bytes and the cut has something more to remove.
    bool withFact;
};

void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

class DivideInPlace : public ::testing::TestWithParam<InPlaceCase> {};

// An output with the name of the source makes the divide work in place: the third piece is copied,
// then the second, and the source is cut last, because cutting first would destroy audio the other
// pieces still need.
TEST_P(DivideInPlace, PiecesFromTheLastThenTheSourceCut) {
    const Bytes audio = PatternAudio(kTenSecondBytes, 3);
    WaveBuilder builder;
    builder.Fmt(PcmFormat::Stereo44k());
    if (GetParam().withFact) {
        // The fact chunk holds a frame count: 10 s at 44,100 Hz. The divide leaves it as it is,
        // although the source becomes shorter.
        builder.Fact(441000);
    }
    builder.Data(audio);
    if (GetParam().withFact) {
        builder.Chunk("LIST", Bytes(26, 'x'));
    }
    Scene scene(builder.Build());
    // The fact chunk adds an 8-byte head and 4 bytes of content: 44 + 12 = 56.
    const size_t dataPos = GetParam().withFact ? 56 : 44;
    // A folder for each new output, so that the path of a space query tells which piece was being
    // made.
    std::filesystem::create_directory(scene.dir.File("two"));
    std::filesystem::create_directory(scene.dir.File("three"));
    const std::vector<std::string> outputs = {scene.source, scene.dir.File("two/b.wav"),
                                              scene.dir.File("three/c.wav")};
    ASSERT_EQ(S_FALSE, scene.Run(outputs, {3000, 3000, 3000}))
        << ::testing::PrintToString(scene.log.Lines());

    // Turns, in the order of the work: 1 is three/c.wav, 2 is two/b.wav and 3 the cut of the
    // source.
    EXPECT_EQ((std::vector<Posted>{Done(1), Done(2), Done(3)}), scene.window.Drain());
    // The free space is asked on the drive of the output being made: the last one first.
    std::vector<std::string> folders;
    // Runs of equal paths shrink to one entry, leaving the order of the folders: one query of the
    // preparation, then four for the third piece and three for the second.
    for (const std::string& path : scene.volume.Paths()) {
        if (folders.empty() || folders.back() != path) {
            folders.push_back(path);
        }
    }
    EXPECT_EQ((std::vector<std::string>{platform::FullPath(scene.dir.path() + "/"),
                                        platform::FullPath(scene.dir.File("three/")),
                                        platform::FullPath(scene.dir.File("two/"))}),
              folders);
    const Bytes cut = ReadFile(scene.source);
    ASSERT_EQ(dataPos + 529200, cut.size());
    EXPECT_EQ(dataPos + 529200 - 8, GetU32(cut, 4));
    // The data size field sits right before the audio in both layouts.
    EXPECT_EQ(529200u, GetU32(cut, dataPos - 4));
    Bytes expected(scene.original.begin(), scene.original.begin() + dataPos + 529200);
    // Both size fields are checked above, so they are copied over from the cut file; the
    // comparison then covers the other bytes, which have to equal the original.
    expected[4] = cut[4], expected[5] = cut[5], expected[6] = cut[6], expected[7] = cut[7];
    for (size_t i = dataPos - 4; i < dataPos; ++i) {
        expected[i] = cut[i];
    }
    EXPECT_EQ(expected, cut);
    const IndependentRead first = ReadIndependently(scene.source);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(Bytes(audio.begin(), audio.begin() + 529200), first.audio);
    // New outputs get the plain 44-byte header, even when the source carries more chunks: 44 +
    // 529,200 and 44 + 705,600.
    EXPECT_EQ(529244u, FileSize(outputs[1]));
    EXPECT_EQ(705644u, FileSize(outputs[2]));
    const IndependentRead last = ReadIndependently(outputs[2]);
    ASSERT_TRUE(last.ok) << last.error;
    EXPECT_EQ(Bytes(audio.begin() + 1058400, audio.end()), last.audio);
}

INSTANTIATE_TEST_SUITE_P(Headers, DivideInPlace,
                         ::testing::Values(InPlaceCase{"Canonical", false},
                                           InPlaceCase{"FactAndTrailingChunk", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the source as its only output a divide has no piece to copy and is just the cut. 44,103
// bytes hold 11,025 frames and 3 bytes more, so the audio ends at 44,100; those bytes and the LIST
// chunk go.
TEST(DivideInPlace, SingleOutputCutsBehindTheLastWholeFrame) {
    const Bytes audio = PatternAudio(44103, 5);  // three bytes of an incomplete frame
    Scene scene(WaveBuilder()
                    .Fmt(PcmFormat::Stereo44k())
                    .Data(audio)
                    .Chunk("LIST", Bytes(10, 'y'))
                    .Build());
    // Counted before and after, to show that the cut leaves no further file in the folder.
    const auto before = std::distance(std::filesystem::directory_iterator(scene.dir.path()),
                                      std::filesystem::directory_iterator());
    // A length of 0 is accepted here because the only output is also the last one and takes the
    // rest.
    ASSERT_EQ(S_FALSE, scene.Run({scene.source}, {0}))
        << ::testing::PrintToString(scene.log.Lines());
    EXPECT_EQ(std::vector<Posted>{Done(1)}, scene.window.Drain());
    const Bytes cut = ReadFile(scene.source);
    ASSERT_EQ(44u + 44100, cut.size());
    EXPECT_EQ(36u + 44100, GetU32(cut, 4));
    EXPECT_EQ(44100u, GetU32(cut, 40));
    // The bytes between the two size fields stay as they were.
    EXPECT_EQ(Bytes(scene.original.begin() + 8, scene.original.begin() + 40),
              Bytes(cut.begin() + 8, cut.begin() + 40));
    EXPECT_EQ(Bytes(audio.begin(), audio.begin() + 44100), Bytes(cut.begin() + 44, cut.end()));
    EXPECT_EQ(before, std::distance(std::filesystem::directory_iterator(scene.dir.path()),
                                    std::filesystem::directory_iterator()));
}

// --- How a job ends ------------------------------------------------------------------------

// What the volume query does at the scripted call.
enum class Act {
    kNothing,
    kStop,
    // Only the answer to this one query drops to 10 MiB, under the floor of 50 that the expected
    // log lines show.
    kUnderFloor,
    kRaiseFloor,
    kQueryFails,
    // Half of the write goes out before it fails. Chunks are collected and written as one batch,
    // so for a piece of 3 s half is 264,600 bytes, and the file ends up with 44 + kSecond +
    // kSecond / 2.
    kShortWrite,
    // Nothing of the batch reaches the file, which keeps its 44 bytes.
    kFailWrite,
    kFailStopHeader
};

// One divide job with at most one scripted disturbance and everything it must leave behind.
// outputs, lengths, sizes and dataSize run in parallel, one entry for each output.
struct EndCase {
    const char* name;
    // A function and not the bytes, so a source is built only when its case runs and not when the
    // suite is registered.
    Bytes (*source)();
    // Output names in the folder; "=" is the source itself, "hard.wav" a hard link to it.
    std::vector<std::string> outputs;
    std::vector<ULONG> lengths;
    // Runs after the preparation and before the start; may be empty.
    std::function<void(Scene&)> beforeStart;
    // Numbers follow from the chunks of one second: pieces of 3, 3 and 4 s give queries 2 to 4, 5
    // to 7 and 8 to 11. With lengths of 1,000 and 9,000 ms the second piece starts at query 3, its
    // first batch of five covers 3 to 7, and a stop at 8 meets the second batch.
    int actAt;  // the volume query, counted from the first of the job's preparation
    Act act;
    // In order of arrival. A stop inside a piece still reports that piece as done, then
    // NOTIFY_STOPPED with the next turn; if nothing was left to do after that piece, no stop
    // message follows.
    std::vector<Posted> messages;
    HRESULT result;                 // the progress query once the job has ended
    // An output that was made but got no audio has 44 bytes. The entry for the source is not
    // checked, so 0 there says nothing.
    std::vector<int64_t> sizes;     // of the outputs; kAbsent when not created
    // Stays 0 until a piece is complete or a stop rewrites the header, so after a failed copy it
    // can be 0 although audio follows: the short source leaves 470,800 bytes behind such a header.
    std::vector<int64_t> dataSize;  // the data size field of each output; kAbsent: unchecked
    // Compared with the end of the log only; an empty list checks nothing.
    std::vector<std::string> lastLines;
    bool sourceKept;
    bool again = false;  // a later job on the same object runs to its end
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// Translates an Act into an entry of the VolumeScript. A write fault is armed only when the query
// arrives; arming it earlier could hit the making of an output or a read instead.
void Script(Scene& scene, int call, Act act) {
    IClipwerk* object = scene.object.get();
    switch (act) {
        case Act::kNothing:
            return;
        case Act::kStop:
            // The stop arrives from inside the query, when the chunk being checked is read but not
            // yet written; its batch is dropped.
            scene.volume.At(call, [object](platform::VolumeSpace*) { object->StopProcess(); });
            return;
        case Act::kUnderFloor:
            scene.volume.At(call, [](platform::VolumeSpace* space) {
                space->availableToUser = uint64_t{10} << 20;
            });
            return;
        case Act::kRaiseFloor:
            // Set by the client while the job runs; the check of this very chunk applies it.
            scene.volume.At(call, [object](platform::VolumeSpace*) {
                object->SetAutoStopDiskRemainSize(200000);
            });
            return;
        case Act::kQueryFails:
            scene.volume.FailAt(call, EIO);
            return;
        case Act::kShortWrite:
            // The next file operation is the write of the chunk just read.
            scene.volume.At(call, [](platform::VolumeSpace*) {
                // ENOSPC is the 28 at the end of the expected log line, as EIO is the 5 in the
                // cases below.
                platform::faults::Arm(1, platform::faults::Kind::kShortWrite, ENOSPC);
            });
            return;
        case Act::kFailWrite:
            scene.volume.At(call, [](platform::VolumeSpace*) {
                platform::faults::Arm(1, platform::faults::Kind::kFail, EIO);
            });
            return;
        case Act::kFailStopHeader:
            // The stop is met inside the batch, which is not written; the header is sought
            // and then written.
            scene.volume.At(call, [object](platform::VolumeSpace*) {
                object->StopProcess();
                // Operation 1 is the seek and 2 the write of the header; failing it turns the
                // stop, otherwise S_FALSE, into E_FAIL.
                platform::faults::Arm(2, platform::faults::Kind::kFail, EIO);
            });
            return;
    }
}

class DivideEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(DivideEnds, MessagesFilesAndOutcome) {
    const EndCase& param = GetParam();
    Scene scene(param.source());
    std::vector<std::string> outputs;
    for (const std::string& name : param.outputs) {
        outputs.push_back(name == "=" ? scene.source : scene.dir.File(name));
        if (name == "hard.wav") {
            ASSERT_TRUE(MakeHardLink(scene.source, outputs.back()));
        }
        // Creates a missing folder such as gone, so that it exists for the preparation; the case's
        // own hook removes it before the start, and the second output then cannot be created.
        std::filesystem::create_directories(std::filesystem::path(outputs.back()).parent_path());
    }
    // Before Run, so that the queries are counted from the one the preparation makes.
    Script(scene, param.actAt, param.act);
    const std::function<void()> beforeStart = [&] {
        // Many cases leave the hook empty, and calling an empty std::function throws.
        if (param.beforeStart) {
            param.beforeStart(scene);
        }
    };
    EXPECT_EQ(param.result, scene.Run(outputs, param.lengths, beforeStart));
    EXPECT_EQ(param.messages, scene.window.Drain());
    for (size_t i = 0; i < outputs.size(); ++i) {
        // The source, also under the name of a hard link, is judged by SourceKept below.
        if (outputs[i] == scene.source || param.outputs[i] == "hard.wav") {
            continue;
        }
        EXPECT_EQ(param.sizes[i], SizeOrAbsent(outputs[i])) << outputs[i];
        if (param.dataSize[i] != kAbsent && FileExists(outputs[i])) {
            EXPECT_EQ(param.dataSize[i], GetU32(ReadFile(outputs[i]), 40)) << outputs[i];
        }
    }
    const std::vector<std::string> lines = scene.log.Lines();
    // Guards the iterator arithmetic below, which would leave the vector if the log had fewer
    // lines.
    ASSERT_GE(lines.size(), param.lastLines.size());
    EXPECT_EQ(param.lastLines,
              std::vector<std::string>(lines.end() - param.lastLines.size(), lines.end()));
    EXPECT_EQ(param.sourceKept, scene.SourceKept());
    if (!param.again) {
        return;
    }
    // The next preparation clears the stop request (the client's, or the floor's own): a
    // later job on the same object, once there is room again, runs to its end.
    const std::vector<std::string> later = {scene.dir.File("later1.wav"),
                                            scene.dir.File("later2.wav")};
    // The scripted query lies behind this run, so nothing disturbs it. The second output takes
    // 1,764,000 - 529,200 = 1,234,800 bytes.
    EXPECT_EQ(S_FALSE, scene.Run(later, {3000, 0}));
    EXPECT_EQ((std::vector<Posted>{Done(1), Done(2)}), scene.window.Drain());
    EXPECT_EQ(44 + 529200, SizeOrAbsent(later[0]));
    EXPECT_EQ(44 + kTenSecondBytes - 529200, SizeOrAbsent(later[1]));
    EXPECT_TRUE(scene.SourceKept());
}

// Used as a beforeStart hook. Asked for earlier, the stop would be cleared by the preparation.
void StopNow(Scene& scene) { scene.object->StopProcess(); }

// The first piece of 529,200 bytes is complete. The second finds 1,000,000 - 529,200 = 470,800,
// fewer than it needs, and the copy fails with these bytes already in the file.
Bytes ShortSource() {
    // The data chunk claims ten seconds; the file holds 1,000,000 bytes of it.
    return WaveBuilder()
        .Fmt(PcmFormat::Stereo44k())
        .DataClaiming(kTenSecondBytes, PatternAudio(1000000))
        .Build();
}

// The header claims more than the 400,000 bytes of audio present. As a single output in place the
// job has only the cut to do, at 44 + 1,764,000, which lies behind the end of the file and is
// refused.
Bytes TinySource() {
    return WaveBuilder()
        .Fmt(PcmFormat::Stereo44k())
        .DataClaiming(kTenSecondBytes, PatternAudio(400000))
        .Build();
}

const std::vector<std::string> kThree = {"out1.wav", "out2.wav", "out3.wav"};
const std::vector<std::string> kThreeInPlace = {"=", "out2.wav", "out3.wav"};
// Despite the name the pieces are not equal: 3 s, 3 s and, as the last takes the rest, 4 s.
const std::vector<ULONG> kThirds = {3000, 3000, 3000};
// 0x80004005 is E_FAIL, the result CopyAudioData handed up. This line follows the one
// CopyAudioData wrote itself, so a failed copy leaves at least two lines.
const std::string kCopyFailed =
    "CClipwerk::MultiDivideCoreProcess() is failed by CopyAudioData() 0x80004005";

// A piece that the stop met right after its making is removed: it holds nothing (kAbsent).
// Volume queries, not in place: 1 the preparation; 2-4 piece 1; 5-7 piece 2; 8-11 piece 3.
// In place: 1 the preparation; 2-5 the third piece; 6-8 the second.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, DivideEnds,
    ::testing::Values(
        EndCase{.name = "Success",
                .source = TenSeconds,
                .outputs = kThree,
                .lengths = kThirds,
                .beforeStart = nullptr,
                .actAt = 0,
                .act = Act::kNothing,
                .messages = {Done(1), Done(2), Done(3)},
                .result = S_FALSE,
                .sizes = {529244, 529244, 705644},
                .dataSize = {529200, 529200, 705600},
                .lastLines = {},
                .sourceKept = true},
        EndCase{
            .name = "SecondFolderRemoved",
            .source = TenSeconds,
            .outputs = {"out1.wav", "gone/out2.wav", "out3.wav"},
            .lengths = kThirds,
            .beforeStart = [](Scene& scene) { std::filesystem::remove(scene.dir.File("gone")); },
            .actAt = 0,
            .act = Act::kNothing,
            .messages = {Done(1), Event(NOTIFY_FILE_ERROR, 2)},
            .result = E_FAIL,
            .sizes = {529244, kAbsent, kAbsent},
            .dataSize = {529200, kAbsent, kAbsent},
            .lastLines = {"CClipwerk::MultiDivideCoreProcess() is failed by " +
                          Failed("CreateFile()", kNoFolderCode)},
            .sourceKept = true},
        EndCase{
            .name = "EmptyPiece",
            .source = TenSeconds,
            .outputs = kThree,
            .lengths = {0, 3000, 3000},
            .beforeStart = nullptr,
            .actAt = 0,
            .act = Act::kNothing,
            .messages = {Event(NOTIFY_BAD_SEGMENT, 0)},
            .result = E_FAIL,
            .sizes = {kAbsent, kAbsent, kAbsent},
            .dataSize = {kAbsent, kAbsent, kAbsent},
            .lastLines = {"CClipwerk::MultiDivideCoreProcess() is failed by InvalidNumOfSamples 0"},
            .sourceKept = true},
        EndCase{.name = "StopDuringPieceTwo",
                .source = TenSeconds,
                .outputs = kThree,
                .lengths = kThirds,
                .beforeStart = nullptr,
                .actAt = 5,
                .act = Act::kStop,
                .messages = {Done(1), Done(2), Event(NOTIFY_STOPPED, 3)},
                .result = S_FALSE,
                .sizes = {529244, 44, kAbsent},
                .dataSize = {529200, 0, kAbsent},
                .lastLines = {},
                .sourceKept = true},
        EndCase{.name = "StopDuringTheLastPiece",
                .source = TenSeconds,
                .outputs = kThree,
                .lengths = kThirds,
                .beforeStart = nullptr,
                .actAt = 8,
                .act = Act::kStop,
                .messages = {Done(1), Done(2), Done(3)},
                .result = S_FALSE,
                .sizes = {529244, 529244, 44},
                .dataSize = {529200, 529200, 0},
                .lastLines = {},
                .sourceKept = true},
        // Audio moves in batches of five one-second chunks: a stop met in the second batch
        // of a nine-second piece keeps the first batch.
        EndCase{.name = "StopInTheSecondBatchOfALongPiece",
                .source = TenSeconds,
                .outputs = {"out1.wav", "out2.wav"},
                .lengths = {1000, 9000},
                .beforeStart = nullptr,
                .actAt = 8,
                .act = Act::kStop,
                .messages = {Done(1), Done(2)},
                .result = S_FALSE,
                .sizes = {44 + kSecond, 44 + 5 * kSecond},
                .dataSize = {kSecond, 5 * kSecond},
                .lastLines = {},
                .sourceKept = true},
        EndCase{.name = "StopBeforeTheJob",
                .source = TenSeconds,
                .outputs = kThree,
                .lengths = kThirds,
                .beforeStart = StopNow,
                .actAt = 0,
                .act = Act::kNothing,
                .messages = {Event(NOTIFY_STOPPED, 1)},
                .result = S_FALSE,
                .sizes = {kAbsent, kAbsent, kAbsent},
                .dataSize = {kAbsent, kAbsent, kAbsent},
                .lastLines = {},
                .sourceKept = true},
        EndCase{.name = "StopLeftOverFromAnEarlierJob",
                .source = TenSeconds,
                .outputs = kThree,
                .lengths = kThirds,
                .beforeStart = nullptr,
                .actAt = 5,
                .act = Act::kStop,
                .messages = {Done(1), Done(2), Event(NOTIFY_STOPPED, 3)},
                .result = S_FALSE,
                .sizes = {529244, 44, kAbsent},
                .dataSize = {529200, 0, kAbsent},
                .lastLines = {},
                .sourceKept = true,
                .again = true},
        EndCase{
            .name = "FloorCrossedThenALaterJob",
            .source = TenSeconds,
            .outputs = kThree,
            .lengths = kThirds,
            .beforeStart = nullptr,
            .actAt = 5,
            .act = Act::kUnderFloor,
            .messages = {Done(1), Event(NOTIFY_COPY_ERROR, 2)},
            .result = E_FAIL,
            .sizes = {529244, 44, kAbsent},
            .dataSize = {529200, 0, kAbsent},
            .lastLines = {"CClipwerk::CopyAudioData() is failed by HardDiskRemain shortage 10/50",
                          kCopyFailed},
            .sourceKept = true,
            .again = true},
        EndCase{.name = "NoWindow",
                .source = TenSeconds,
                .outputs = kThree,
                .lengths = kThirds,
                .beforeStart = [](Scene& scene) { scene.object->SetClientHwnd(nullptr); },
                .actAt = 0,
                .act = Act::kNothing,
                .messages = {},
                .result = S_FALSE,
                .sizes = {529244, 529244, 705644},
                .dataSize = {529200, 529200, 705600},
                .lastLines = {},
                .sourceKept = true},
        EndCase{
            .name = "NoMessageTable",
            .source = TenSeconds,
            .outputs = kThree,
            .lengths = {0, 3000, 3000},
            .beforeStart = [](Scene& scene) { scene.object->SetMessageSize(0); },
            .actAt = 0,
            .act = Act::kNothing,
            .messages = {},
            .result = E_FAIL,
            .sizes = {kAbsent, kAbsent, kAbsent},
            .dataSize = {kAbsent, kAbsent, kAbsent},
            .lastLines = {"CClipwerk::MultiDivideCoreProcess() is failed by InvalidNumOfSamples 0"},
            .sourceKept = true},
        // Entry 1 lies beyond a table of one entry: finished files are announced, events not.
        EndCase{.name = "OneEntryTable",
                .source = TenSeconds,
                .outputs = kThree,
                .lengths = kThirds,
                .beforeStart =
                    [](Scene& scene) {
                        // The size comes before the id, so the id goes into the table of one
                        // entry. The same stop as in StopDuringPieceTwo then yields the two done
                        // messages without NOTIFY_STOPPED.
                        scene.object->SetMessageSize(1);
                        scene.object->SetMessageId(MSGIDX_FILE_DONE, kFileDoneMessage);
                    },
                .actAt = 5,
                .act = Act::kStop,
                .messages = {Done(1), Done(2)},
                .result = S_FALSE,
                .sizes = {529244, 44, kAbsent},
                .dataSize = {529200, 0, kAbsent},
                .lastLines = {},
                .sourceKept = true},
        EndCase{.name = "InPlaceSuccess",
                .source = TenSeconds,
                .outputs = kThreeInPlace,
                .lengths = kThirds,
                .beforeStart = nullptr,
                .actAt = 0,
                .act = Act::kNothing,
                .messages = {Done(1), Done(2), Done(3)},
                .result = S_FALSE,
                .sizes = {0, 529244, 705644},
                .dataSize = {kAbsent, 529200, 705600},
                .lastLines = {},
                .sourceKept = false},
        // The second piece, the last one copied, is cut short: the source is not cut.
        EndCase{.name = "InPlaceStopDuringTheLastPieceCopied",
                .source = TenSeconds,
                .outputs = kThreeInPlace,
                .lengths = kThirds,
                .beforeStart = nullptr,
                .actAt = 6,
                .act = Act::kStop,
                .messages = {Done(1), Done(2), Event(NOTIFY_STOPPED, 3)},
                .result = S_FALSE,
                .sizes = {0, 44, 705644},
                .dataSize = {kAbsent, 0, 705600},
                .lastLines = {},
                .sourceKept = true},
        EndCase{.name = "InPlaceStopDuringTheThirdPiece",
                .source = TenSeconds,
                .outputs = kThreeInPlace,
                .lengths = kThirds,
                .beforeStart = nullptr,
                .actAt = 2,
                .act = Act::kStop,
                .messages = {Done(1), Event(NOTIFY_STOPPED, 2)},
                .result = S_FALSE,
                .sizes = {0, kAbsent, 44},
                .dataSize = {kAbsent, kAbsent, 0},
                .lastLines = {},
                .sourceKept = true},
        EndCase{.name = "InPlaceStopBeforeTheJob",
                .source = TenSeconds,
                .outputs = kThreeInPlace,
                .lengths = kThirds,
                .beforeStart = StopNow,
                .actAt = 0,
                .act = Act::kNothing,
                .messages = {Event(NOTIFY_STOPPED, 1)},
                .result = S_FALSE,
                .sizes = {0, kAbsent, kAbsent},
                .dataSize = {kAbsent, kAbsent, kAbsent},
                .lastLines = {},
                .sourceKept = true},
        EndCase{.name = "InPlaceSingleOutputStopBeforeTheJob",
                .source = TenSeconds,
                .outputs = {"="},
                .lengths = {0},
                .beforeStart = StopNow,
                .actAt = 0,
                .act = Act::kNothing,
                .messages = {Event(NOTIFY_STOPPED, 1)},
                .result = S_FALSE,
                .sizes = {0},
                .dataSize = {kAbsent},
                .lastLines = {},
                .sourceKept = true},
        EndCase{
            .name = "InPlaceFloorCrossed",
            .source = TenSeconds,
            .outputs = kThreeInPlace,
            .lengths = kThirds,
            .beforeStart = nullptr,
            .actAt = 6,
            .act = Act::kUnderFloor,
            .messages = {Done(1), Event(NOTIFY_COPY_ERROR, 2)},
            .result = E_FAIL,
            .sizes = {0, 44, 705644},
            .dataSize = {kAbsent, 0, 705600},
            .lastLines = {"CClipwerk::CopyAudioData() is failed by HardDiskRemain shortage 10/50",
                          kCopyFailed},
            .sourceKept = true},
        EndCase{
            .name = "FloorRaisedDuringTheJob",
            .source = TenSeconds,
            .outputs = kThree,
            .lengths = kThirds,
            .beforeStart = nullptr,
            .actAt = 5,
            .act = Act::kRaiseFloor,
            .messages = {Done(1), Event(NOTIFY_COPY_ERROR, 2)},
            .result = E_FAIL,
            .sizes = {529244, 44, kAbsent},
            .dataSize = {529200, 0, kAbsent},
            .lastLines =
                {"CClipwerk::CopyAudioData() is failed by HardDiskRemain shortage 100000/200000",
                 kCopyFailed},
            .sourceKept = true},
        EndCase{.name = "ZeroFloorNeverStops",
                .source = TenSeconds,
                .outputs = kThree,
                .lengths = kThirds,
                .beforeStart = [](Scene& scene) { scene.object->SetAutoStopDiskRemainSize(0); },
                .actAt = 5,
                .act = Act::kUnderFloor,
                .messages = {Done(1), Done(2), Done(3)},
                .result = S_FALSE,
                .sizes = {529244, 529244, 705644},
                .dataSize = {529200, 529200, 705600},
                .lastLines = {},
                .sourceKept = true},
        // A free space that cannot be measured stops the job like the floor.
        EndCase{
            .name = "SpaceQueryFails",
            .source = TenSeconds,
            .outputs = kThree,
            .lengths = kThirds,
            .beforeStart = nullptr,
            .actAt = 5,
            .act = Act::kQueryFails,
            .messages = {Done(1), Event(NOTIFY_COPY_ERROR, 2)},
            .result = E_FAIL,
            .sizes = {529244, 44, kAbsent},
            .dataSize = {529200, 0, kAbsent},
            .lastLines = {"CClipwerk::GetHardDiskRemain() is failed by "
                          "CQuorlinSharedFile::QuorlinGetDiskFreeSpaceEx()",
                          "CClipwerk::CopyAudioData() is failed by GetHardDiskRemain() 0x80004005",
                          kCopyFailed},
            .sourceKept = true,
            .again = true},
        // A chunk that is written short or not at all fails the copy.
        EndCase{
            .name = "ShortChunkWrite",
            .source = TenSeconds,
            .outputs = kThree,
            .lengths = kThirds,
            .beforeStart = nullptr,
            .actAt = 3,
            .act = Act::kShortWrite,
            .messages = {Event(NOTIFY_COPY_ERROR, 1)},
            .result = E_FAIL,
            .sizes = {44 + kSecond + kSecond / 2, kAbsent, kAbsent},
            .dataSize = {0, kAbsent, kAbsent},
            .lastLines = {"CClipwerk::CopyAudioData() is failed by WriteFile() 28", kCopyFailed},
            .sourceKept = true},
        EndCase{.name = "FailedChunkWrite",
                .source = TenSeconds,
                .outputs = kThree,
                .lengths = kThirds,
                .beforeStart = nullptr,
                .actAt = 3,
                .act = Act::kFailWrite,
                .messages = {Event(NOTIFY_COPY_ERROR, 1)},
                .result = E_FAIL,
                .sizes = {44, kAbsent, kAbsent},
                .dataSize = {0, kAbsent, kAbsent},
                .lastLines = {"CClipwerk::CopyAudioData() is failed by WriteFile() 5", kCopyFailed},
                .sourceKept = true},
        // A stop whose header cannot be rewritten leaves a file that does not say what it
        // holds: a failure, not a success.
        EndCase{.name = "StopHeaderNotWritten",
                .source = TenSeconds,
                .outputs = kThree,
                .lengths = kThirds,
                .beforeStart = nullptr,
                .actAt = 2,
                .act = Act::kFailStopHeader,
                .messages = {Event(NOTIFY_COPY_ERROR, 1)},
                .result = E_FAIL,
                .sizes = {44, kAbsent, kAbsent},
                .dataSize = {0, kAbsent, kAbsent},
                .lastLines = {"CClipwerk::CopyAudioData() is failed by WriteFile() 5", kCopyFailed},
                .sourceKept = true},
        EndCase{.name = "SourceEndsBeforeItsDataSize",
                .source = ShortSource,
                .outputs = kThree,
                .lengths = kThirds,
                .beforeStart = nullptr,
                .actAt = 0,
                .act = Act::kNothing,
                .messages = {Done(1), Event(NOTIFY_COPY_ERROR, 2)},
                .result = E_FAIL,
                .sizes = {529244, 44 + 1000000 - 529200, kAbsent},
                .dataSize = {529200, 0, kAbsent},
                .lastLines = {"CClipwerk::CopyAudioData() is failed by UnexpectedEndOfFile",
                              kCopyFailed},
                .sourceKept = true},
        EndCase{.name = "InPlaceCutBeyondTheEnd",
                .source = TinySource,
                .outputs = {"="},
                .lengths = {0},
                .beforeStart = nullptr,
                .actAt = 0,
                .act = Act::kNothing,
                .messages = {Event(NOTIFY_FILE_ERROR, 0)},
                .result = E_FAIL,
                .sizes = {0},
                .dataSize = {kAbsent},
                .lastLines = {"CClipwerk::MultiDivideCoreProcess() is failed by " +
                              Failed("SetEndOfFile()", kBadArgumentCode)},
                .sourceKept = true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
