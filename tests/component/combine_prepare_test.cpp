// The combine preparation: what a prepared job holds, the argument checks, every refusal with
// its log lines and event, the 2^31-byte limit with 64-bit sums, and the free space above the
// floor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "component/clipwerk.h"
#include "platform/last_error.h"
#include "platform/volume.h"
#include "tests/support/links.h"
#include "tests/support/probe_clipwerk.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using Probe = ProbeClipwerk;

// Nothing of a combine survives: no table, no open file, no in-place flag, idle.
bool HoldsNothing(const Probe& p) {
    return p.m_pbstrInFileNames == nullptr && p.m_pWaveInfo == nullptr &&
           p.m_pRiffSizePos == nullptr && p.m_pDataSizePos == nullptr && p.m_pDataPos == nullptr &&
           p.m_lNumOfInFiles == 0 && p.m_bOverwriteSrc == 0 && p.m_dwCombinedSize == 0 &&
           !p.m_hSrcFile.IsOpen() && !p.m_hDstFile.IsOpen() && p.m_wStatus == 0;
}
bool Prepared(const Probe& p) { return p.m_pbstrInFileNames != nullptr && p.m_lNumOfInFiles > 0; }
bool FilesOpen(const Probe& p) { return p.m_hSrcFile.IsOpen() || p.m_hDstFile.IsOpen(); }

// Every query of the volume answers `mb` whole MB plus a remainder that must be dropped.
class FreeSpace {
public:
    explicit FreeSpace(uint64_t mb) { Set(mb); }
    ~FreeSpace() { platform::SetVolumeSpaceHook(nullptr); }
    static void Set(uint64_t mb) {
        platform::SetVolumeSpaceHook([mb](const std::string&, platform::VolumeSpace* space) {
            space->availableToUser = (mb << 20) + 0xFFFFF;
            space->total = space->free = uint64_t{1} << 50;
            return true;
        });
    }
};

const PcmFormat kMono = PcmFormat::Mono(8000);

// A file whose header says `dataSize` audio bytes and whose length matches, without writing
// them: the file system keeps the audio as a hole.
void WriteSparseWave(const std::string& path, uint32_t dataSize, bool withFact = false) {
    WaveBuilder builder;
    builder.Fmt(kMono);
    if (withFact) {
        builder.Fact(dataSize / 2);
    }
    Bytes header = builder.DataClaiming(dataSize, {}).Build();
    const uint32_t riffSize = static_cast<uint32_t>(header.size()) - 8 + dataSize;
    for (int i = 0; i < 4; ++i) {
        header[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
    }
    WriteFile(path, header);
    std::error_code error;
    std::filesystem::resize_file(std::u8string(path.begin(), path.end()),
                                 header.size() + uint64_t{dataSize}, error);
    ASSERT_FALSE(error) << error.message();
}

struct Scene {
    TempDir dir;
    LogCapture log{dir};
    Probe object;
    ClientWindow window;
    std::vector<std::string> inputs;
    std::string output = dir.File("out.wav");

    Scene() { window.Attach(&object); }

    std::string Wave(const std::string& name, size_t audioBytes, const PcmFormat& format = kMono,
                     uint32_t seed = 1) {
        const std::string path = dir.File(name);
        WriteFile(path, CanonicalWave(format, PatternAudio(audioBytes, seed)));
        return path;
    }
    // Three mono inputs of 1,000, 2,000 and 500 audio bytes.
    void ThreeInputs() {
        inputs = {Wave("a.wav", 1000, kMono, 1), Wave("b.wav", 2000, kMono, 2),
                  Wave("c.wav", 500, kMono, 3)};
    }
    HRESULT Prepare() {
        BstrArray names(inputs);
        Bstr out(output);
        return object.InitMultiCombineWave(names.data(), names.size(), out.get());
    }
    std::string Log() const { return ::testing::PrintToString(log.Lines()); }
};

TEST(CombinePrepare, NewOutputHoldsTheSumsAndWritesNothing) {
    FreeSpace space(1000);
    Scene scene;
    scene.inputs = {scene.Wave("a.wav", 1000), scene.Wave("b.wav", 2000, kMono, 2)};
    ASSERT_EQ(S_OK, scene.Prepare()) << scene.Log();
    EXPECT_TRUE(Prepared(scene.object));
    EXPECT_FALSE((scene.object.m_bOverwriteSrc == 1));
    EXPECT_EQ(3000u, uint64_t{scene.object.m_dwTotalBytes});
    EXPECT_EQ(3044u, scene.object.m_dwCombinedSize);
    EXPECT_EQ(0, uint16_t{scene.object.m_wStatus});
    EXPECT_FALSE(FilesOpen(scene.object));
    EXPECT_FALSE(FileExists(scene.output));
    EXPECT_TRUE(scene.log.Lines().empty()) << scene.Log();
    EXPECT_TRUE(scene.window.Drain().empty());
    USHORT percent = 0;
    EXPECT_EQ(S_FALSE, scene.object.GetCurrentProgress(&percent));
}

// In place the first input's own header counts, a 4-byte fact chunk included; the preparation
// leaves that input as it was.
TEST(CombinePrepare, InPlaceCountsTheFirstInputsOwnHeader) {
    FreeSpace space(1000);
    Scene scene;
    scene.output = scene.dir.File("a.wav");
    const Bytes first = WaveBuilder().Fmt(kMono).Fact(500).Data(PatternAudio(1000)).Build();
    WriteFile(scene.output, first);
    scene.inputs = {scene.output, scene.Wave("b.wav", 2000, kMono, 2)};
    ASSERT_EQ(S_OK, scene.Prepare()) << scene.Log();
    EXPECT_TRUE((scene.object.m_bOverwriteSrc == 1));
    EXPECT_EQ(56u, scene.object.m_pDataPos[0]);
    EXPECT_EQ(3000u, uint64_t{scene.object.m_dwTotalBytes});
    EXPECT_EQ(3056u, scene.object.m_dwCombinedSize);
    EXPECT_FALSE(FilesOpen(scene.object));
    EXPECT_EQ(first, ReadFile(scene.output));
}

// An output that is the first input under another name is that input: the job runs in place
// instead of creating the output anew over it.
TEST(CombinePrepare, FirstInputUnderAnotherNameIsInPlace) {
    const std::vector<std::pair<const char*, std::function<std::string(Scene&)>>> names = {
        {"hard link",
         [](Scene& s) {
             const std::string other = s.dir.File("other.wav");
             EXPECT_TRUE(MakeHardLink(s.inputs[0], other));
             return other;
         }},
#ifndef _WIN32
        {"symbolic link",
         [](Scene& s) {
             const std::string other = s.dir.File("other.wav");
             EXPECT_EQ(0, ::symlink("a.wav", other.c_str()));
             return other;
         }},
#endif
        {"dot segment", [](Scene& s) { return s.dir.path() + "/./a.wav"; }},
    };
    FreeSpace space(1000);
    for (const auto& [label, name] : names) {
        SCOPED_TRACE(label);
        Scene scene;
        scene.ThreeInputs();
        scene.output = name(scene);
        ASSERT_EQ(S_OK, scene.Prepare()) << scene.Log();
        EXPECT_TRUE((scene.object.m_bOverwriteSrc == 1));
        EXPECT_EQ(44u + 3500u, scene.object.m_dwCombinedSize);
    }
}

TEST(CombinePrepare, ASecondPreparationCountsOnlyItsOwnInputs) {
    FreeSpace space(1000);
    Scene scene;
    scene.ThreeInputs();
    ASSERT_EQ(S_OK, scene.Prepare()) << scene.Log();
    EXPECT_EQ(3500u, uint64_t{scene.object.m_dwTotalBytes});
    scene.inputs = {scene.Wave("d.wav", 700, kMono, 4)};
    ASSERT_EQ(S_OK, scene.Prepare()) << scene.Log();
    EXPECT_EQ(700u, uint64_t{scene.object.m_dwTotalBytes});
    EXPECT_EQ(744u, scene.object.m_dwCombinedSize);
}

// The argument checks come first, in their order, and change nothing: a job prepared before
// stays prepared and nothing is logged. A null name in the array counts as out of memory.
TEST(CombinePrepare, ArgumentChecksInTheirOrder) {
    FreeSpace space(1000);
    Scene scene;
    scene.ThreeInputs();
    ASSERT_EQ(S_OK, scene.Prepare()) << scene.Log();
    BstrArray names(scene.inputs);
    Bstr out(scene.output);
    struct Call {
        const char* label;
        BSTR* inputs;
        LONG count;
        BSTR output;
        HRESULT result;
    };
    const std::vector<Call> calls = {
        {.label = "null array, count 0",
         .inputs = nullptr,
         .count = 0,
         .output = out.get(),
         .result = E_POINTER},
        {.label = "null array",
         .inputs = nullptr,
         .count = 3,
         .output = out.get(),
         .result = E_POINTER},
        {.label = "null output, count 0",
         .inputs = names.data(),
         .count = 0,
         .output = nullptr,
         .result = E_POINTER},
        {.label = "count 0",
         .inputs = names.data(),
         .count = 0,
         .output = out.get(),
         .result = E_INVALIDARG},
        {.label = "negative count",
         .inputs = names.data(),
         .count = -1,
         .output = out.get(),
         .result = E_INVALIDARG},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.label);
        EXPECT_EQ(call.result,
                  scene.object.InitMultiCombineWave(call.inputs, call.count, call.output));
        EXPECT_TRUE(Prepared(scene.object));
        EXPECT_EQ(3500u, uint64_t{scene.object.m_dwTotalBytes});
    }
    EXPECT_TRUE(scene.log.Lines().empty()) << scene.Log();

    // A missing name is a bad argument, refused with the others: no shortage of memory.
    names.data()[1] = nullptr;
    EXPECT_EQ(E_INVALIDARG, scene.object.InitMultiCombineWave(names.data(), 3, out.get()));
    EXPECT_TRUE(Prepared(scene.object));
    EXPECT_TRUE(scene.log.Lines().empty()) << scene.Log();
    EXPECT_TRUE(scene.window.Drain().empty());
}

constexpr const char* kCaller = "CClipwerk::InitMultiCombineWave() is failed by ";

struct Refusal {
    const char* name;
    std::function<void(Scene&)> arrange;  // on three valid inputs and dir/out.wav
    HRESULT result;
    std::vector<std::string> log;  // the last lines logged, in order
    bool notified;                 // NOTIFY_FILE_ERROR with 0 on the event entry
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class CombineRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CombineRefusal, LogsItsCauseReleasesEverythingAndTellsTheClientWhenItShould) {
    const Refusal& refusal = GetParam();
    FreeSpace space(1000);
    Scene scene;
    scene.ThreeInputs();
    refusal.arrange(scene);
    EXPECT_EQ(refusal.result, scene.Prepare()) << scene.Log();
    EXPECT_TRUE(HoldsNothing(scene.object));
    const std::vector<std::string> lines = scene.log.Lines();
    ASSERT_GE(lines.size(), refusal.log.size()) << scene.Log();
    EXPECT_EQ(refusal.log, std::vector<std::string>(
                               lines.end() - static_cast<long>(refusal.log.size()), lines.end()));
    const std::vector<Posted> expected =
        refusal.notified ? std::vector<Posted>{{kEventMessage, NOTIFY_FILE_ERROR, 0}}
                         : std::vector<Posted>{};
    EXPECT_EQ(expected, scene.window.Drain());
    USHORT percent = 0;
    EXPECT_EQ(S_FALSE, scene.object.GetCurrentProgress(&percent));
}

std::string Line(const std::string& cause) { return kCaller + cause; }

const Refusal kRefusals[] = {
#ifdef _WIN32
    // Windows' folders fold case: the two names are one file.
    {"LaterInputNamedLikeTheOutputInOtherCase",
     [](Scene& s) { s.output = s.dir.File("B.WAV"); },
     E_FAIL,
     {Line("InvalidFileName")},
     false},
#endif
    {"LaterInputIsTheOutputByHardLink",
     [](Scene& s) { ASSERT_TRUE(MakeHardLink(s.inputs[1], s.output)); },
     E_FAIL,
     {Line("InvalidFileName")},
     false},
#ifndef _WIN32
    {"LaterInputIsTheOutputBySymbolicLink",
     [](Scene& s) { ASSERT_EQ(0, ::symlink("c.wav", s.output.c_str())); },
     E_FAIL,
     {Line("InvalidFileName")},
     false},
#endif
    {"LaterInputIsTheOutputByAnotherPath",
     [](Scene& s) { s.output = s.dir.path() + "/./b.wav"; },
     E_FAIL,
     {Line("InvalidFileName")},
     false},
    {.name = "ChannelCountDiffers",
     .arrange =
         [](Scene& s) {
             s.inputs[1] = s.Wave("b.wav", 2000, PcmFormat{1, 2, 8000, 32000, 4, 16});
         },
     .result = E_FAIL,
     .log = {"CClipwerk::CheckCombinedCondition() is failed by InvalidChannel 1/2",
             Line("CheckCombinedCondition() 0x80004005")},
     .notified = true},
    {.name = "SampleRateDiffers",
     .arrange = [](Scene& s) { s.inputs[2] = s.Wave("c.wav", 500, PcmFormat::Mono(11025)); },
     .result = E_FAIL,
     .log = {"CClipwerk::CheckCombinedCondition() is failed by InvalidSamplesPerSec 8000/11025",
             Line("CheckCombinedCondition() 0x80004005")},
     .notified = true},
    {.name = "ThirdInputMissing",
     .arrange = [](Scene& s) { ASSERT_EQ(0, ::unlink(s.inputs[2].c_str())); },
     .result = E_FAIL,
     .log = {Line("CreateFile() 2")},
     .notified = true},
    {.name = "HeaderRejected",
     .arrange =
         [](Scene& s) {
             WriteFile(s.inputs[1], Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
         },
     .result = E_FAIL,
     .log = {"CClipwerk::CheckWaveFormat() is failed by NotFound RIFF",
             Line("CheckWaveFormat() 0x80004005")},
     .notified = true},
    {.name = "BareOutputName",
     .arrange = [](Scene& s) { s.output = "out.wav"; },
     .result = E_UNEXPECTED,
     .log = {"CClipwerk::GetHardDiskRemain() is failed by out.wav",
             Line("GetHardDiskRemain() 0x8000FFFF")},
     .notified = false},
    {.name = "VolumeCannotBeAsked",
     .arrange =
         [](Scene&) {
             platform::SetVolumeSpaceHook([](const std::string&, platform::VolumeSpace*) {
                 platform::SetLastError(EIO);
                 return false;
             });
         },
     .result = E_FAIL,
     .log = {"CClipwerk::GetHardDiskRemain() is failed by "
             "CQuorlinSharedFile::QuorlinGetDiskFreeSpaceEx()",
             Line("GetHardDiskRemain() 0x80004005")},
     .notified = false},
};

INSTANTIATE_TEST_SUITE_P(Refusals, CombineRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// An output named as a later input in other letter case is that input only where the folder
// folds case (Windows' folders, Wine's): refused there, another file where case counts (ext4).
TEST(CombinePrepare, OutputInOtherCaseIsALaterInputOnlyWhereTheFolderFoldsCase) {
    FreeSpace space(1000);
    Scene scene;
    scene.ThreeInputs();
    scene.output = scene.dir.File("B.WAV");
    const bool folds = FileExists(scene.output);
    EXPECT_EQ(folds ? E_FAIL : S_OK, scene.Prepare()) << scene.Log();
    EXPECT_EQ(
        folds ? std::vector<std::string>{Line("InvalidFileName")} : std::vector<std::string>{},
        scene.log.Lines());
#ifdef _WIN32
    EXPECT_TRUE(folds);
#endif
}

// The free space against floor + need, with need = whole MB of the output + 1. An input whose
// output comes to exactly 3 MB needs 4 MB above the floor of 50.
TEST(CombinePrepare, FreeSpaceBoundaries) {
    struct Case {
        uint64_t freeMB;
        HRESULT result;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {54, S_OK, {}},
        {53, E_FAIL, {Line("InvalidSize -2147483648 and HardDiskRemain shortage 4/3")}},
        {50, E_FAIL, {Line("InvalidSize -2147483648 and HardDiskRemain shortage 4/0")}},
        {49, E_FAIL, {Line("HardDiskRemain shortage 49/50")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeMB);
        FreeSpace space(c.freeMB);
        Scene scene;
        scene.inputs = {scene.dir.File("a.wav")};
        WriteSparseWave(scene.inputs[0], (3u << 20) - 44);
        EXPECT_EQ(c.result, scene.Prepare());
        EXPECT_EQ(c.log, scene.log.Lines());
        EXPECT_EQ(c.result == S_OK, Prepared(scene.object));
        EXPECT_TRUE(scene.window.Drain().empty());
    }
}

// In place the first input's audio is on the disk already: only the appended audio needs room
// above the floor. A first input of 100 MB with 3 MB appended needs 4 MB above the floor of 50.
TEST(CombinePrepare, InPlaceNeedsRoomForTheAppendedAudioOnly) {
    struct Case {
        uint64_t freeMB;
        HRESULT result;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {54, S_OK, {}},
        {53, E_FAIL, {Line("InvalidSize -2147483648 and HardDiskRemain shortage 4/3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeMB);
        FreeSpace space(c.freeMB);
        Scene scene;
        scene.inputs = {scene.dir.File("a.wav"), scene.dir.File("b.wav")};
        WriteSparseWave(scene.inputs[0], 100u << 20);
        WriteSparseWave(scene.inputs[1], 3u << 20);
        scene.output = scene.inputs[0];
        EXPECT_EQ(c.result, scene.Prepare()) << scene.Log();
        EXPECT_EQ(c.log, scene.log.Lines());
        EXPECT_EQ(c.result == S_OK, Prepared(scene.object));
    }
}

// The expected size may reach 2^31 and not pass it; in place the first input's whole header
// (56 bytes with its fact chunk) counts instead of 44. Files are sparse: only headers are
// written.
TEST(CombinePrepare, SizeLimitAtTwoGibibytes) {
    constexpr uint32_t kHalf = 1u << 30;
    struct Case {
        const char* label;
        bool inPlace;
        uint32_t secondSize;
        HRESULT result;
        int needMB;  // logged with the refusal: in place, only the appended audio needs room
    };
    const std::vector<Case> cases = {
        {.label = "new output of exactly 2^31",
         .inPlace = false,
         .secondSize = kHalf - 44,
         .result = S_OK,
         .needMB = 0},
        {.label = "new output of 2^31 + 2",
         .inPlace = false,
         .secondSize = kHalf - 42,
         .result = E_FAIL,
         .needMB = 2049},
        // An incomplete frame at the end of an input is no audio and is not counted.
        {.label = "new output of 2^31 and an incomplete frame",
         .inPlace = false,
         .secondSize = kHalf - 43,
         .result = S_OK,
         .needMB = 0},
        {.label = "in place, exactly 2^31",
         .inPlace = true,
         .secondSize = kHalf - 56,
         .result = S_OK,
         .needMB = 0},
        {.label = "in place, 2^31 + 2",
         .inPlace = true,
         .secondSize = kHalf - 54,
         .result = E_FAIL,
         .needMB = 1024},
    };
    FreeSpace space(uint64_t{1} << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene;
        scene.inputs = {scene.dir.File("a.wav"), scene.dir.File("b.wav")};
        WriteSparseWave(scene.inputs[0], kHalf, c.inPlace);
        WriteSparseWave(scene.inputs[1], c.secondSize);
        if (c.inPlace) {
            scene.output = scene.inputs[0];
        }
        ASSERT_EQ(c.result, scene.Prepare()) << scene.Log();
        if (c.result == S_OK) {
            EXPECT_EQ(0x80000000u, scene.object.m_dwCombinedSize);
            EXPECT_TRUE(scene.log.Lines().empty()) << scene.Log();
        } else {
            EXPECT_EQ(std::vector<std::string>{Line(
                          "InvalidSize -2147483648 and HardDiskRemain shortage " +
                          std::to_string(c.needMB) + "/1048526")},
                      scene.log.Lines());
        }
    }
}

// Data sizes that add up to 2^32 + 16 would wrap to 16 in 32 bits and look small; the 64-bit
// sum counts as over the limit.
TEST(CombinePrepare, DataSizesPastThirtyTwoBitsAreOverTheLimit) {
    FreeSpace space(uint64_t{1} << 20);
    Scene scene;
    scene.inputs = {scene.dir.File("a.wav"), scene.dir.File("b.wav"), scene.dir.File("c.wav")};
    WriteSparseWave(scene.inputs[0], 0x7FFFFFF0u);
    WriteSparseWave(scene.inputs[1], 0x7FFFFFF0u);
    WriteSparseWave(scene.inputs[2], 0x30u);
    EXPECT_EQ(E_FAIL, scene.Prepare());
    const std::vector<std::string> lines = scene.log.Lines();
    ASSERT_EQ(1u, lines.size()) << scene.Log();
    EXPECT_EQ(0u, lines[0].rfind(Line("InvalidSize -2147483648 and HardDiskRemain shortage "), 0))
        << lines[0];
    EXPECT_TRUE(HoldsNothing(scene.object));
}

}  // namespace
}  // namespace clipwerk::test
