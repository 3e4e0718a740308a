// Files that change under a job between its plan and the step that relies on them: a combine's
// input replaced or rewritten before its turn, an in-place combine's target cut while the job
// appends, an in-place divide's piece or source renamed over, or its source grown, before the
// cut. The job fails and says so; nothing it was planned with is lost, and no wrong audio is
// counted. The file-system trace seam reaches the exact moment; Python's wave module reads the
// results as well.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "component/held_files.h"
#include "platform/fs_trace.h"
#include "platform/volume.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using platform::fs_trace::Event;
using platform::fs_trace::Op;

const PcmFormat kMono = PcmFormat::Mono(8000);
constexpr size_t kChunk = 16000;  // one second, one chunk of the copy

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// Ample space, and an action run once on the job's thread at the first operation that `when`
// picks, before that operation lands.
class Scene {
public:
    Scene() {
        platform::SetVolumeSpaceHook([](const std::string&, platform::VolumeSpace* space) {
            space->availableToUser = space->total = space->free = uint64_t{100000} << 20;
            return true;
        });
        window.Attach(object.get());
    }
    ~Scene() {
        platform::fs_trace::Stop();
        platform::SetVolumeSpaceHook(nullptr);
    }
    void At(std::function<bool(const Event&)> when, std::function<void()> action) {
        platform::fs_trace::Start([this, when, action](const Event& event) {
            if (!done_ && when(event)) {
                done_ = true;
                action();
            }
        });
    }
    bool Acted() const { return done_; }
    std::string Log() const { return ::testing::PrintToString(log.Lines()); }

    TempDir dir;
    LogCapture log{dir};
    ObjectRef object;
    ClientWindow window;

private:
    std::atomic<bool> done_{false};
};

void Replace(const std::string& with, const std::string& path) {
    ASSERT_EQ(0, ::rename(with.c_str(), path.c_str())) << path;
}

void Append(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), file));
    ASSERT_EQ(0, std::fclose(file));
}

// The same format, the audio behind a LIST chunk: read at the planned audio position it would
// give header bytes as audio.
Bytes Impostor(size_t audioBytes) {
    return WaveBuilder()
        .Fmt(kMono)
        .Chunk("LIST", Bytes(4008, 'L'))
        .Data(PatternAudio(audioBytes, 99))
        .Build();
}

// A combine input changed before its turn: held open (the first inputs) or past the bound of
// held files, so recorded and looked at again by name and content.
struct InputCase {
    const char* name;
    bool pastTheBound;
    bool renamedOver;  // else rewritten in place (the same file, a new header)
    bool inPlace;
};

void PrintTo(const InputCase& value, std::ostream* out) { *out << value.name; }

class ChangedInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(ChangedInput, FailsTheCombineWithNothingOfItCopied) {
    const InputCase& param = GetParam();
    Scene scene;
    const size_t count = param.pastTheBound ? component::HeldFiles::kLimit + 2 : 3;
    std::vector<std::string> inputs;
    std::vector<Bytes> audio;
    for (size_t i = 0; i < count; ++i) {
        audio.push_back(PatternAudio(i + 1 == count ? kChunk : 400, static_cast<uint32_t>(i + 1)));
        inputs.push_back(scene.dir.File("in" + std::to_string(i) + ".wav"));
        WriteFile(inputs.back(), CanonicalWave(kMono, audio.back()));
    }
    const Bytes first = ReadFile(inputs[0]);
    const std::string output = param.inPlace ? inputs[0] : scene.dir.File("out.wav");
    BstrArray names(inputs);
    Bstr out(output);
    ASSERT_EQ(S_OK, scene.object->InitMultiCombineWave(names.data(), names.size(), out.get()))
        << scene.Log();
    const std::string last = inputs.back();
    // As long as the planned audio, so that only the position of its audio differs.
    if (param.renamedOver) {
        WriteFile(scene.dir.File("new.wav"), Impostor(kChunk - 4016));
        Replace(scene.dir.File("new.wav"), last);
    } else {
        WriteFile(last, Impostor(kChunk - 4016));
    }
    ASSERT_EQ(CanonicalWave(kMono, audio.back()).size(), FileSize(last));
    ASSERT_EQ(S_OK, scene.object->DoMultiCombine());
    EXPECT_EQ(E_FAIL, WaitForJob(scene.object.get()));
    EXPECT_EQ(std::vector<std::string>{"CClipwerk::MultiCombineCoreProcess() is failed by "
                                       "FileChanged"},
              scene.log.Lines());
    EXPECT_EQ(std::vector<Posted>({{kEventMessage, NOTIFY_FILE_ERROR, 0}}), scene.window.Drain());
    if (param.inPlace) {
        EXPECT_EQ(first, ReadFile(inputs[0])) << "the target is put back";
        const IndependentRead read = ReadIndependently(inputs[0]);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(audio[0], read.audio);
    } else {
        // The inputs before it, behind a header that counts nothing yet.
        audio.pop_back();
        EXPECT_EQ(Join({CanonicalWave(kMono, {}), Join(audio)}), ReadFile(output));
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ChangedInput,
                         ::testing::Values(InputCase{"HeldRenamedOver", false, true, false},
                                           InputCase{"HeldRewritten", false, false, false},
                                           InputCase{"HeldRenamedOverInPlace", false, true, true},
                                           InputCase{"PastTheBoundRenamedOver", true, true, false},
                                           InputCase{"PastTheBoundRewritten", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program cuts the in-place target to part of its own audio while the job appends: the
// later writes make the file long again with a hole where the cut fell, so its size and header
// read right. The hole is found before the sizes would count it; the target is left as found.
TEST(InPlaceCombineTarget, CutByAnotherProgramMidJobFailsTheJob) {
    Scene scene;
    const std::string target = scene.dir.File("a.wav");
    const std::string second = scene.dir.File("b.wav");
    WriteFile(target, CanonicalWave(kMono, PatternAudio(3 * kChunk, 1)));
    WriteFile(second, CanonicalWave(kMono, PatternAudio(200 * kChunk, 2)));
    BstrArray names({target, second});
    Bstr out(target);
    ASSERT_EQ(S_OK, scene.object->InitMultiCombineWave(names.data(), names.size(), out.get()))
        << scene.Log();
    int writes = 0;
    scene.At(
        [&](const Event& e) { return e.op == Op::kWrite && e.path == target && ++writes == 2; },
        [&] { ASSERT_EQ(0, ::truncate(target.c_str(), 44 + 1000)); });
    ASSERT_EQ(S_OK, scene.object->DoMultiCombine());
    EXPECT_EQ(E_FAIL, WaitForJob(scene.object.get()));
    platform::fs_trace::Stop();
    ASSERT_TRUE(scene.Acted());
    EXPECT_EQ(std::vector<std::string>{"CClipwerk::MultiCombineCoreProcess() is failed by "
                                       "FileChanged"},
              scene.log.Lines());
    EXPECT_EQ(std::vector<Posted>({{kEventMessage, NOTIFY_FILE_ERROR, 0}}), scene.window.Drain());
    // Its header still counts only its own audio: nothing was counted over the hole.
    const Bytes now = ReadFile(target);
    EXPECT_EQ(3 * kChunk, GetU32(now, 40));
    EXPECT_EQ(3 * kChunk + 36, GetU32(now, 4));
}

// An in-place divide of three pieces, the third and second written to their own files first;
// something changes the source or a piece before the cut. The source (kept here by a second
// name) is never cut and reads whole; a tag appended to it is still there.
struct CutCase {
    const char* name;
    // The moment: the nth operation of this kind on a file whose name ends so ("" for any).
    Op op;
    const char* file;
    int nth;
    // What another program does then, in the scene's folder.
    std::function<void(const TempDir&)> action;
    bool tagged = false;
};

void PrintTo(const CutCase& value, std::ostream* out) { *out << value.name; }

const Bytes kTag = Bytes(128, 'T');

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void RenameOver(const TempDir& dir, const std::string& name) {
    WriteFile(dir.File("other.wav"), CanonicalWave(kMono, PatternAudio(800, 77)));
    Replace(dir.File("other.wav"), dir.File(name));
}

class ChangedBeforeTheCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ChangedBeforeTheCut, CutsNothing) {
    const CutCase& param = GetParam();
    Scene scene;
    const std::string source = scene.dir.File("s.wav");
    const Bytes audio = PatternAudio(6 * kChunk, 5);
    const Bytes original = CanonicalWave(kMono, audio);
    WriteFile(source, original);
    ASSERT_EQ(0, ::link(source.c_str(), scene.dir.File("kept.wav").c_str()));
    const std::vector<std::string> pieces = {source, scene.dir.File("p2.wav"),
                                             scene.dir.File("p3.wav")};
    BstrArray names(pieces);
    Bstr in(source);
    std::vector<ULONG> lengths = {2000, 2000, 0};
    ASSERT_EQ(S_OK, scene.object->InitMultiDivideWave(in.get(), names.size(), names.data(),
                                                      lengths.data()))
        << scene.Log();
    int seen = 0;
    scene.At(
        [&](const Event& e) {
            return e.op == param.op && EndsWith(e.path, param.file) && ++seen == param.nth;
        },
        [&] { param.action(scene.dir); });
    ASSERT_EQ(S_OK, scene.object->DoMultiDivide());
    EXPECT_EQ(E_FAIL, WaitForJob(scene.object.get()));
    platform::fs_trace::Stop();
    ASSERT_TRUE(scene.Acted());
    EXPECT_EQ(
        std::vector<std::string>{"CClipwerk::MultiDivideCoreProcess() is failed by FileChanged"},
        scene.log.Lines());
    const std::vector<Posted> posted = scene.window.Drain();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ((Posted{kEventMessage, NOTIFY_FILE_ERROR, 0}), posted.back());
    const Bytes expected = param.tagged ? Join({original, kTag}) : original;
    EXPECT_EQ(expected, ReadFile(scene.dir.File("kept.wav")));
    const IndependentRead read = ReadIndependently(scene.dir.File("kept.wav"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(audio, read.audio);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ChangedBeforeTheCut,
    ::testing::Values(
        // The last piece's folder flush comes right before the cut; the source's first flush
        // there, that of its new data size, between the first look and the last.
        CutCase{.name = "PieceRenamedOverBeforeTheCut",
                .op = Op::kFolderFlush,
                .file = "",
                .nth = 2,
                .action = [](const TempDir& dir) { RenameOver(dir, "p2.wav"); }},
        CutCase{.name = "PieceRenamedOverWhileTheSizesArePatched",
                .op = Op::kFlush,
                .file = "s.wav",
                .nth = 1,
                .action = [](const TempDir& dir) { RenameOver(dir, "p3.wav"); }},
        CutCase{.name = "SourceReplacedWhileAPieceIsWritten",
                .op = Op::kCreate,
                .file = "p2.wav",
                .nth = 1,
                .action = [](const TempDir& dir) { RenameOver(dir, "s.wav"); }},
        CutCase{.name = "SourceReplacedWhileTheSizesArePatched",
                .op = Op::kFlush,
                .file = "s.wav",
                .nth = 1,
                .action = [](const TempDir& dir) { RenameOver(dir, "s.wav"); }},
        CutCase{.name = "TagAppendedWhileTheSizesArePatched",
                .op = Op::kFlush,
                .file = "s.wav",
                .nth = 1,
                .action = [](const TempDir& dir) { Append(dir.File("s.wav"), kTag); },
                .tagged = true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
