// The divide preparation: the plan in sample frames, the free space above the floor, the
// in-place decision under the names a file may have, the argument checks and what a
// preparation leaves open or releases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "component/clipwerk.h"
#include "platform/file.h"
#include "platform/narrow.h"
#include "platform/path.h"
#include "platform/volume.h"
#include "tests/support/links.h"
#include "tests/support/native_codes.h"
#include "tests/support/probe_clipwerk.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// A planned piece as (first frame, frames).
using Piece = std::pair<uint32_t, uint32_t>;

// The probe with what these tests read of the prepared state.
class Probe final : public ProbeClipwerk {
public:
    // A missing segment table gives an empty plan whatever the count says, so this can be called
    // before a preparation, after a refused one and after the job has released its state.
    std::vector<Piece> Plan() const {
        std::vector<Piece> plan;
        for (LONG i = 0; m_pSegments != nullptr && i < m_lNumOfFiles; ++i) {
            plan.emplace_back(m_pSegments[i].dwStartSample, m_pSegments[i].dwNumOfSamples);
        }
        return plan;
    }
    bool InPlace() const { return m_bOverwriteSrc == 1; }
    uint32_t Processed() const { return m_dwProcessedBytes; }
    bool SourceOpen() const { return m_hSrcFile.IsOpen(); }
    // The full release check: the file names, the segment table, the wave info, the three position
    // tables, the count and both files. Tests call it after a failed preparation and after a
    // finished job, so a field that a new preparation step allocates should be added here too, or
    // a leak of it goes unseen.
    bool HoldsNothing() const {
        return m_pbstrFileNames == nullptr && m_pSegments == nullptr && m_pWaveInfo == nullptr &&
               m_pRiffSizePos == nullptr && m_pDataSizePos == nullptr && m_pDataPos == nullptr &&
               m_lNumOfFiles == 0 && !m_hSrcFile.IsOpen() && !m_hDstFile.IsOpen();
    }
    // Waits for a worker's reference to go.
    void WaitIdle() const {
        // Polls once per millisecond without a time limit, so a reference that is never given back
        // hangs the test instead of failing it. Tests wait here before they read the fields the
        // worker releases, because the job's result can be seen while the worker still runs its
        // last steps.
        while (references() > 0) {
            usleep(1000);
        }
    }
};

// Every query of the volume answers `mb` whole MB plus a remainder that must be dropped.
class FreeSpace {
public:
    // The hook takes `mb` by value, so it does not depend on this object's members.
    explicit FreeSpace(uint64_t mb) {
        platform::SetVolumeSpaceHook([mb](const std::string&, platform::VolumeSpace* space) {
            // The added 0xFFFFF is one byte short of a further MB. With `mb` = 51 the answer is 51
            // MB plus 1,048,575 bytes: rounding up would make it 52 and let the OneMbShort case
            // pass.
            space->availableToUser = (mb << 20) + 0xFFFFF;
            // The volume's own figures are 1 TB, far above what the user may use. Code that
            // measured by them instead of `availableToUser` would never run short, and the
            // shortage cases would fail.
            space->total = space->free = uint64_t{1} << 40;
            return true;
        });
    }
    // The hook outlives the object that set it unless it is taken out here, and later tests would
    // then get this test's free space.
    ~FreeSpace() { platform::SetVolumeSpaceHook(nullptr); }
};

// The 10-s, 44,100 Hz, 16-bit stereo source: 1,764,000 bytes of audio, 441,000 frames.
constexpr uint32_t kTenSecondBytes = 1764000;

// The member order matters: `dir` is built first because the log and the source path are taken
// from it. Destruction runs the other way round, so the object goes while its log and its folder
// still exist.
struct Scene {
    TempDir dir;
    LogCapture log{dir};
    Probe object;
    std::string source = dir.File("source.wav");

    explicit Scene(const Bytes& wave = CanonicalWave(PcmFormat::Stereo44k(),
                                                     PatternAudio(kTenSecondBytes))) {
        WriteFile(source, wave);
    }
    // An empty `from` stands for the scene's own source. The name array and the lengths live only
    // until this call is over, while DoMultiDivide runs later, so the tests that start a job also
    // show that the plan does not lean on the caller's length array.
    HRESULT Prepare(const std::vector<std::string>& outputs, std::vector<ULONG> lengths,
                    const std::string& from = "") {
        BstrArray names(outputs);
        Bstr in(from.empty() ? source : from);
        // The count comes from the names alone, so `lengths` must hold at least as many entries.
        // Two empty lists give a count of 0, which is refused with E_INVALIDARG.
        return object.InitMultiDivideWave(in.get(), names.size(), names.data(), lengths.data());
    }
    std::vector<std::string> Outputs(size_t n) const {
        std::vector<std::string> names;
        for (size_t i = 1; i <= n; ++i) {
            names.push_back(dir.File("out" + std::to_string(i) + ".wav"));
        }
        return names;
    }
};

// A file that another handle opens for reading while sharing reading: refused while the
// source is open for writing, allowed while it is open for reading only.
bool OthersMayRead(const std::string& path) {
    platform::File other;
    return other.Open(path, platform::Access::kRead, platform::Share::kRead,
                      platform::Disposition::kOpenExisting);
}

// Asks for the file without sharing, so it is refused while another handle is open on it, even one
// that only reads. The tests therefore use a true result as the sign that the source has been
// closed.
bool OthersMayWrite(const std::string& path) {
    platform::File other;
    return other.Open(path, platform::Access::kReadWrite, platform::Share::kNone,
                      platform::Disposition::kOpenExisting);
}

// One source with its lengths and the expected outcome of two stages: `result` belongs to the
// preparation, `refusedAtRun` to the job started afterwards. A plan can pass the first stage and
// still be refused in the second.
struct PlanCase {
    const char* name;
    PcmFormat format;
    uint32_t audioBytes;
    // Milliseconds for each piece. The last piece takes all frames that are left, whatever its own
    // length: {3000, 3000, 3000} on 441,000 frames gives 132,300, 132,300 and then 176,400. Its
    // length still counts when the sum is held against the source, which is why {6000, 6000} fails
    // with 2 x 264,600 = 529,200 frames.
    std::vector<ULONG> lengths;
    HRESULT result;
    std::vector<Piece> plan;  // on success
    // The size in the line is in frames, and the shortage is the MB needed over the MB above the
    // floor. With 1,000 MB free and the floor of 50 that the object has without being told, 950
    // are left, hence "2/950" even though the length is what fails.
    std::string line;         // the last line logged, on failure
    // Set for plans that contain a piece of 0 frames, and meaningful only when `result` is a
    // success.
    bool refusedAtRun;        // the execution then refuses the plan
};

// GoogleTest finds this overload by the argument's namespace and shows the case by its name
// instead of dumping the bytes of the struct.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class DividePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(DividePlan, LengthsBecomeContiguousPiecesOfWholeFrames) {
    const PlanCase& param = GetParam();
    // Far more room than a source here needs, so a failure can come from the lengths alone.
    FreeSpace space(1000);
    Scene scene(CanonicalWave(param.format, PatternAudio(param.audioBytes)));
    ClientWindow window;
    // Attached before the job starts, so that the message about a refused plan has a window to go
    // to.
    window.Attach(&scene.object);
    const auto outputs = scene.Outputs(param.lengths.size());

    ASSERT_EQ(param.result, scene.Prepare(outputs, param.lengths));
    const std::vector<std::string> lines = scene.log.Lines();
    if (FAILED(param.result)) {
        // Must stop the test when the log is empty, because `back()` on an empty vector is
        // undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(param.line, lines.back());
        EXPECT_TRUE(scene.object.HoldsNothing());
        return;
    }
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
    EXPECT_EQ(param.plan, scene.object.Plan());
    ASSERT_EQ(S_OK, scene.object.DoMultiDivide());
    // S_FALSE is the end of a job that went well, E_FAIL that of one that was refused.
    EXPECT_EQ(param.refusedAtRun ? E_FAIL : S_FALSE, WaitForJob(&scene.object));
    scene.object.WaitIdle();
    // Whatever the end, the job releases its plan, its files and its counters.
    EXPECT_TRUE(scene.object.HoldsNothing());
    EXPECT_EQ(0u, scene.object.Processed());
    if (!param.refusedAtRun) {
        for (size_t i = 0; i < outputs.size(); ++i) {
            // A 44-byte header plus whole frames: a piece of 132,300 frames at 4 bytes each makes
            // a file of 529,244 bytes. The product is formed in 64 bits.
            EXPECT_EQ(44u + uint64_t{param.plan[i].second} * param.format.blockAlign,
                      FileSize(outputs[i]));
        }
        return;
    }
    // The whole queue is compared, so a second message or a progress message from the refused job
    // would fail the test as well.
    EXPECT_EQ(std::vector<Posted>{(Posted{kEventMessage, NOTIFY_BAD_SEGMENT, 0})}, window.Drain());
    EXPECT_EQ("CClipwerk::MultiDivideCoreProcess() is failed by InvalidNumOfSamples 0",
              scene.log.Lines().back());
    // No piece may be left behind, including those before the empty one: with {10000, 0} the first
    // piece has all 441,000 frames and is still not to be found.
    for (const std::string& output : outputs) {
        EXPECT_FALSE(FileExists(output)) << output;
    }
}

// Lengths are rounded down to a multiple of blockAlign frames: 10 ms at 44,100 Hz is 441 frames,
// and with a blockAlign of 4 it becomes 440. The two overflow cases are chosen so that a wrapped
// value would fit. 100,000 x 44,100 is 4,410,000,000, which in 32 bits wraps to 115,032,704, or
// 115,032 frames. Two pieces of 2,147,670,000 frames add up to 4,295,340,000, which wraps to
// 372,704. Both lie below the 441,000 frames of the source, and the unwrapped values do not.
INSTANTIATE_TEST_SUITE_P(
    Plans, DividePlan,
    ::testing::Values(
        PlanCase{.name = "ThreeOfThreeSeconds",
                 .format = PcmFormat::Stereo44k(),
                 .audioBytes = kTenSecondBytes,
                 .lengths = {3000, 3000, 3000},
                 .result = S_OK,
                 .plan = {{0, 132300}, {132300, 132300}, {264600, 176400}},
                 .line = "",
                 .refusedAtRun = false},
        PlanCase{.name = "TenMsRoundsToBlockAlignFrames",
                 .format = PcmFormat::Stereo44k(),
                 .audioBytes = kTenSecondBytes,
                 .lengths = {10, 0},
                 .result = S_OK,
                 .plan = {{0, 440}, {440, 440560}},
                 .line = "",
                 .refusedAtRun = false},
        // 1 ms of 11,025 Hz mono is 11 frames, rounded to a multiple of 2 frames.
        PlanCase{.name = "MonoRoundsToTwoFrames",
                 .format = PcmFormat::Mono(11025),
                 .audioBytes = 22050,
                 .lengths = {1, 0},
                 .result = S_OK,
                 .plan = {{0, 10}, {10, 11015}},
                 .line = "",
                 .refusedAtRun = false},
        PlanCase{.name = "LongerThanTheSource",
                 .format = PcmFormat::Stereo44k(),
                 .audioBytes = kTenSecondBytes,
                 .lengths = {6000, 6000},
                 .result = E_FAIL,
                 .plan = {},
                 .line = "CClipwerk::InitMultiDivideWave() is failed by InvalidSize 529200 and "
                         "HardDiskRemain shortage 2/950",
                 .refusedAtRun = false},
        PlanCase{.name = "NothingLeftForTheLast",
                 .format = PcmFormat::Stereo44k(),
                 .audioBytes = kTenSecondBytes,
                 .lengths = {10000, 0},
                 .result = S_OK,
                 .plan = {{0, 441000}, {441000, 0}},
                 .line = "",
                 .refusedAtRun = true},
        // The frames and their sum are not formed in 32 bits, so neither
        // wraps around to a length that would fit.
        PlanCase{.name = "ProductBeyond32Bits",
                 .format = PcmFormat::Stereo44k(),
                 .audioBytes = kTenSecondBytes,
                 .lengths = {100000, 0},
                 .result = E_FAIL,
                 .plan = {},
                 .line = "CClipwerk::InitMultiDivideWave() is failed by InvalidSize 4410000 "
                         "and HardDiskRemain shortage 2/950",
                 .refusedAtRun = false},
        PlanCase{.name = "SumBeyond32Bits",
                 .format = PcmFormat::Stereo44k(),
                 .audioBytes = kTenSecondBytes,
                 .lengths = {48700000, 48700000, 0},
                 .result = E_FAIL,
                 .plan = {},
                 .line = "CClipwerk::InitMultiDivideWave() is failed by InvalidSize -1 and "
                         "HardDiskRemain shortage 2/950",
                 .refusedAtRun = false},
        PlanCase{.name = "EmptyFirstPiece",
                 .format = PcmFormat::Stereo44k(),
                 .audioBytes = kTenSecondBytes,
                 .lengths = {0, 3000},
                 .result = S_OK,
                 .plan = {{0, 0}, {0, 441000}},
                 .line = "",
                 .refusedAtRun = true}),
    [](const auto& info) { return std::string(info.param.name); });

// The need is the audio size in whole MB plus one: 1,764,000 bytes need 2, 1,048,575 need 1 and
// 1,048,576 already need 2. The preparation passes when the free MB minus the floor are at least
// that many.
struct SpaceCase {
    const char* name;
    uint32_t audioBytes;
    // In MB, like `freeMB`. A floor of 0 drops the reserve but not the need: 1 MB free is still
    // too little for a source that needs 2.
    uint32_t floor;
    uint64_t freeMB;
    HRESULT result;
    std::string line;  // the one line logged, on failure
};

void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.name; }

class DivideSpace : public ::testing::TestWithParam<SpaceCase> {};

// Checks both sides of each limit. With a floor of 50 and a need of 2, 52 MB pass while 51 and 50
// fail with "2/1" and "2/0". At 49 the volume is already under the floor, and a different line
// gives free space over floor, "49/50", without a frame count.
TEST_P(DivideSpace, TheSourceMustFitAboveTheFloor) {
    const SpaceCase& param = GetParam();
    FreeSpace space(param.freeMB);
    Scene scene(CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(param.audioBytes)));
    scene.object.SetAutoStopDiskRemainSize(param.floor);
    // A single piece of length 0 takes the whole source, so the lengths cannot be the reason for a
    // failure and the room alone decides.
    EXPECT_EQ(param.result, scene.Prepare(scene.Outputs(1), {0}));
    const std::vector<std::string> expected =
        param.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{param.line};
    // Compares the complete log, so a success must be silent and a failure must write exactly one
    // line.
    EXPECT_EQ(expected, scene.log.Lines());
    // A prepared source stays open for the job to come, while a failure must not leave it open.
    EXPECT_EQ(SUCCEEDED(param.result), scene.object.SourceOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, DivideSpace,
    ::testing::Values(
        SpaceCase{.name = "FloorPlusNeed",
                  .audioBytes = kTenSecondBytes,
                  .floor = 50,
                  .freeMB = 52,
                  .result = S_OK,
                  .line = ""},
        SpaceCase{.name = "OneMbShort",
                  .audioBytes = kTenSecondBytes,
                  .floor = 50,
                  .freeMB = 51,
                  .result = E_FAIL,
                  .line = "CClipwerk::InitMultiDivideWave() is failed by InvalidSize 441000 and "
                          "HardDiskRemain shortage 2/1"},
        SpaceCase{.name = "AtTheFloor",
                  .audioBytes = kTenSecondBytes,
                  .floor = 50,
                  .freeMB = 50,
                  .result = E_FAIL,
                  .line = "CClipwerk::InitMultiDivideWave() is failed by InvalidSize 441000 and "
                          "HardDiskRemain shortage 2/0"},
        SpaceCase{
            .name = "UnderTheFloor",
            .audioBytes = kTenSecondBytes,
            .floor = 50,
            .freeMB = 49,
            .result = E_FAIL,
            .line = "CClipwerk::InitMultiDivideWave() is failed by HardDiskRemain shartage 49/50"},
        SpaceCase{.name = "JustUnderOneMbNeedsOne",
                  .audioBytes = 1048575,
                  .floor = 50,
                  .freeMB = 51,
                  .result = S_OK,
                  .line = ""},
        SpaceCase{.name = "OneMbNeedsTwo",
                  .audioBytes = 1048576,
                  .floor = 50,
                  .freeMB = 51,
                  .result = E_FAIL,
                  .line = "CClipwerk::InitMultiDivideWave() is failed by InvalidSize 262144 and "
                          "HardDiskRemain shortage 2/1"},
        SpaceCase{.name = "NoFloorStillNeedsRoom",
                  .audioBytes = kTenSecondBytes,
                  .floor = 0,
                  .freeMB = 1,
                  .result = E_FAIL,
                  .line = "CClipwerk::InitMultiDivideWave() is failed by InvalidSize 441000 and "
                          "HardDiskRemain shortage 2/1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A way to name the first output and whether that name leads to the source. The callback gets the
// folder and the source path and may create links there before the preparation runs.
struct NameCase {
    const char* name;
    // Makes the first output's name for the source in the folder.
    std::function<std::string(const TempDir&, const std::string&)> firstOutput;
    // Taken from the file and not from the text of the name: a hard link called hard.wav is in
    // place although the two paths have nothing but their folder in common.
    bool inPlace;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class DivideNames : public ::testing::TestWithParam<NameCase> {};

// Both kinds of mistake matter here. A source that is not recognised would be opened as input and
// then replaced as output, and a foreign file taken for the source would be treated as the one to
// rewrite.
TEST_P(DivideNames, TheFirstOutputIsTheSourceOnlyWhenItIsTheSameFile) {
    const NameCase& param = GetParam();
    FreeSpace space(1000);
    Scene scene;
    const std::string first = param.firstOutput(scene.dir, scene.source);
    ASSERT_EQ(S_OK, scene.Prepare({first, scene.dir.File("out2.wav")}, {3000, 0}))
        << ::testing::PrintToString(scene.log.Lines());
    EXPECT_EQ(param.inPlace, scene.object.InPlace());
    // Read-write in place, read-only otherwise; shared for reading only in both.
    EXPECT_EQ(!param.inPlace, OthersMayRead(scene.source));
    EXPECT_FALSE(OthersMayWrite(scene.source));
}

// The cases go from equal text, through names that path cleaning can match, to links that only a
// look at the file itself can match. The letter case depends on the platform: where names differ
// by case, SOURCE.wav is a separate file that does not exist yet. OtherFile is the counter-check.
const NameCase kNameCases[] = {
    NameCase{"EqualName", [](const TempDir&, const std::string& source) { return source; }, true},
    NameCase{"OtherLetterCase",
             [](const TempDir& dir, const std::string&) { return dir.File("SOURCE.wav"); },
             kNamesIgnoreCase},
    NameCase{"DotSegment",
             [](const TempDir& dir, const std::string&) { return dir.path() + "/./source.wav"; },
             true},
    NameCase{"HardLink",
             [](const TempDir& dir, const std::string& source) {
                 // A hard link is a second directory entry for the same file, so neither name
                 // points to the other and resolving paths cannot bring them together.
                 const std::string link = dir.File("hard.wav");
                 EXPECT_TRUE(MakeHardLink(source, link));
                 return link;
             },
             true},
#ifndef _WIN32
    NameCase{"SymbolicLink",
             [](const TempDir& dir, const std::string& source) {
                 const std::string link = dir.File("soft.wav");
                 EXPECT_EQ(0, ::symlink(source.c_str(), link.c_str()));
                 return link;
             },
             true},
#endif
    NameCase{"OtherFile",
             [](const TempDir& dir, const std::string&) { return dir.File("out1.wav"); }, false}};

INSTANTIATE_TEST_SUITE_P(Names, DivideNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Outputs that lead to one file, existing or not, or a later output that leads to the source:
// a later piece would empty an earlier one (or the source) and the job would report success
// with audio gone. Refused before anything is written, with nothing created or changed.
struct SharedNameCase {
    const char* name;
    // Makes the output names in the folder; "=" stands for the source's own name.
    std::function<std::vector<std::string>(const TempDir&)> outputs;
};

void PrintTo(const SharedNameCase& c, std::ostream* os) { *os << c.name; }

class DivideSharedNames : public ::testing::TestWithParam<SharedNameCase> {};

// Every entry under `folder` but the log with what it holds: a link's target, a file's size and
// a hash of its bytes.
std::map<std::string, std::string> ListTree(const std::string& folder) {
    // Keyed by path and sorted, so two listings are equal only if the same entries hold the same
    // content. Taken before and after a refused job, they show created, removed, replaced and
    // emptied files alike.
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        // The log has to be left out because the refusal itself writes a line to it.
        if (entry.path().filename() == "capture.log") {
            continue;
        }
        // Links must be tested first, since `is_regular_file` follows them. A link to a file would
        // otherwise be listed as that file, and a dangling one would end up as "folder". The
        // iterator does not descend into linked folders, so their content is listed once, under
        // the real folder.
        if (entry.is_symlink()) {
            tree[path] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            const Bytes bytes = ReadFile(path);
            // The hash is needed next to the size, because a file rewritten with as many other
            // bytes would look unchanged by size alone.
            tree[path] =
                std::to_string(bytes.size()) + " bytes, hash " +
                std::to_string(std::hash<std::string>{}(std::string(bytes.begin(), bytes.end())));
        } else {
            tree[path] = "folder";
        }
    }
    return tree;
}

#ifndef _WIN32
// Returns two names that differ in text and lead to one file that does not exist yet. There is no
// file to compare, so the match can come only from resolving the folder d2 to d1.
std::vector<std::string> LinkedFolders(const TempDir& dir) {
    std::filesystem::create_directory(dir.File("d1"));
    std::filesystem::create_directory_symlink(dir.File("d1"), dir.File("d2"));
    return {dir.File("d1/b.wav"), dir.File("d2/b.wav")};
}
#endif

TEST_P(DivideSharedNames, AreRefusedBeforeAnythingIsWritten) {
    FreeSpace space(1000);
    Scene scene;
    // Builds the links and folders of the case, and therefore has to run before the first listing
    // is taken.
    std::vector<std::string> outputs = GetParam().outputs(scene.dir);
    for (std::string& name : outputs) {
        if (name == "=") {
            name = scene.source;
        }
    }
    const auto before = ListTree(scene.dir.path());
    std::vector<ULONG> lengths(outputs.size(), 3000);
    // With the last length 0 and 3,000 ms for the others, the short lists fit the 10-s source. The
    // list of thousands does not: 4,000 x 132,300 frames are far beyond 441,000. As
    // InvalidFileName is expected there too, the names have to be checked before the lengths are
    // added up.
    lengths.back() = 0;
    EXPECT_EQ(E_FAIL, scene.Prepare(outputs, lengths));
    EXPECT_EQ(std::vector<std::string>{"CClipwerk::InitMultiDivideWave() is failed by "
                                       "InvalidFileName"},
              scene.log.Lines());
    EXPECT_TRUE(scene.object.HoldsNothing());
    EXPECT_EQ(before, ListTree(scene.dir.path()));
    // Starting a job with nothing prepared still returns S_OK, so the return value proves nothing
    // here and the listing after it has to.
    EXPECT_EQ(S_OK, scene.object.DoMultiDivide());
    // Without this wait the listing could be taken while a worker is still able to write.
    scene.object.WaitIdle();
    EXPECT_EQ(before, ListTree(scene.dir.path())) << "a refused job writes nothing when started";
}

// Names that do not exist yet can be matched only through their resolved paths, and hard links
// only through the identity of the file, so the list needs both. The link cases that call
// `symlink` or link folders are built only outside Windows.
const SharedNameCase kSharedNameCases[] = {
    SharedNameCase{"SameNameTwice",
                   [](const TempDir& dir) {
                       return std::vector<std::string>{dir.File("a.wav"), dir.File("b.wav"),
                                                       dir.File("b.wav")};
                   }},
#ifndef _WIN32
    SharedNameCase{"LinkedFoldersInPlace",
                   [](const TempDir& dir) {
                       std::vector<std::string> names = LinkedFolders(dir);
                       // Puts the source first, so the job is in place and the clash lies between
                       // the second and third outputs. The next case uses the same two names
                       // without the source, so there the clash hits the first piece.
                       names.insert(names.begin(), "=");
                       return names;
                   }},
    SharedNameCase{"LinkedFoldersFirstPieceReplaced", LinkedFolders},
    SharedNameCase{
        "DanglingLinkToAnotherOutput",
        [](const TempDir& dir) {
            // The target is relative, so it is looked up in the link's own folder. It does not
            // exist yet: writing through link.wav would create later.wav, and the third piece
            // would then overwrite it.
            EXPECT_EQ(0, ::symlink("later.wav", dir.File("link.wav").c_str()));
            return std::vector<std::string>{"=", dir.File("link.wav"), dir.File("later.wav")};
        }},
#endif
    SharedNameCase{"DotSegmentsOfOneNewName",
                   [](const TempDir& dir) {
                       return std::vector<std::string>{dir.File("b.wav"), dir.path() + "/./b.wav"};
                   }},
    SharedNameCase{"LaterOutputIsTheSource",
                   [](const TempDir& dir) {
                       // Here the first output is another file, so the job is not in place, and
                       // the second piece would write over the audio that is still being read.
                       return std::vector<std::string>{dir.File("out1.wav"), "="};
                   }},
    SharedNameCase{"InPlaceLaterOutputIsAHardLinkToTheSource",
                   [](const TempDir& dir) {
                       EXPECT_TRUE(MakeHardLink(dir.File("source.wav"), dir.File("hard.wav")));
                       return std::vector<std::string>{"=", dir.File("hard.wav")};
                   }},
    SharedNameCase{"TheLastOfThousands", [](const TempDir& dir) {
                       std::vector<std::string> names;
                       // The repeated name stands at index 17 and again at index 4,000, so
                       // comparing neighbours or just the first few names would miss it. The
                       // number of names also makes a slow comparison of every pair show.
                       for (int i = 0; i < 4000; ++i) {
                           names.push_back(dir.File("p" + std::to_string(i) + ".wav"));
                       }
                       names.push_back(dir.File("p17.wav"));
                       return names;
                   }}};

INSTANTIATE_TEST_SUITE_P(Names, DivideSharedNames, ::testing::ValuesIn(kSharedNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart to the refusals above: the source may appear among the outputs if it is the
// first one, and the check for shared names must not reject that.
TEST(DivideSharedNames, TheSourceNamedAgainAsItsFirstOutputIsInPlace) {
    FreeSpace space(1000);
    Scene scene;
    ASSERT_EQ(S_OK, scene.Prepare({scene.source, scene.dir.File("b.wav")}, {3000, 0}));
    EXPECT_TRUE(scene.object.InPlace());
}

// A name without a folder part gives the query no folder to measure. That is reported as
// E_UNEXPECTED, 0x8000FFFF in the second line, and not as the E_FAIL of a query that was made and
// failed. The inner step logs first and its caller after it.
TEST(DivideNames, BareFileNameFailsTheSpaceQuery) {
    Scene scene;
    EXPECT_EQ(E_UNEXPECTED, scene.Prepare({"out.wav"}, {0}));
    const std::vector<std::string> expected = {
        "CClipwerk::GetHardDiskRemain() is failed by out.wav",
        "CClipwerk::InitMultiDivideWave() is failed by GetHardDiskRemain() 0x8000FFFF"};
    EXPECT_EQ(expected, scene.log.Lines());
    EXPECT_TRUE(scene.object.HoldsNothing());
}

// No FreeSpace is set up here, because its hook returns true whatever the path and so knows
// nothing of a missing folder. The failure is logged at three levels, from the volume query up to
// the preparation, and ends as E_FAIL, 0x80004005.
TEST(DivideNames, MissingOutputFolderFailsTheSpaceQuery) {
    Scene scene;
    // The trailing slash belongs to the expected text: what is measured is the output name up to
    // and including its last separator.
    const std::string folder = scene.dir.File("missing") + "/";
    EXPECT_EQ(E_FAIL, scene.Prepare({folder + "out.wav"}, {0}));
    const std::vector<std::string> expected = {
        "GetDiskFreeSpaceEx() failed: not found path: LastError = 2 InputDriveInfo = " +
            platform::FullPath(folder),
        "CClipwerk::GetHardDiskRemain() is failed by "
        "CQuorlinSharedFile::QuorlinGetDiskFreeSpaceEx()",
        "CClipwerk::InitMultiDivideWave() is failed by GetHardDiskRemain() 0x80004005"};
    EXPECT_EQ(expected, scene.log.Lines());
    EXPECT_TRUE(scene.object.HoldsNothing());
}

// A relative name is measured on the folder it names below the current one.
TEST(DivideNames, RelativeOutputNameIsMeasuredBelowTheCurrentFolder) {
    Scene scene;
    std::filesystem::create_directory(scene.dir.File("sub"));
    std::string asked;
    // The hook holds a reference to the local `asked`, so it must be taken out before this test
    // returns. FreeSpace cannot be used because the path that was asked for is what counts here.
    platform::SetVolumeSpaceHook([&asked](const std::string& path, platform::VolumeSpace* space) {
        asked = path;
        space->availableToUser = uint64_t{1000} << 20;
        return true;
    });
    const std::string before = std::filesystem::current_path().string();
    // The current folder belongs to the whole process. It is put back right after the call, before
    // anything is checked, so that no later step runs in the temporary folder.
    std::filesystem::current_path(scene.dir.path());
    const HRESULT prepared = scene.Prepare({"sub/../sub/a.wav"}, {0}, "source.wav");
    std::filesystem::current_path(before);
    platform::SetVolumeSpaceHook(nullptr);
    EXPECT_EQ(S_OK, prepared) << ::testing::PrintToString(scene.log.Lines());
    // `canonical` resolves links in the temporary folder's path, since the system may report the
    // current folder in its resolved form. The "sub/../sub/" of the name must have been folded to
    // one "sub/" by then.
    EXPECT_EQ(platform::FullPath(std::filesystem::canonical(scene.dir.path()).string() + "/sub/"),
              asked);
}

// A name with an unpaired surrogate has no narrow form: it opens no file and names no folder.
TEST(DivideNames, NamesWithoutANarrowFormOpenNothing) {
    FreeSpace space(1000);
    Scene scene;
    const std::u16string folder = platform::ToWide(scene.dir.path() + "/");
    // 0xD800 is the first half of a surrogate pair with no second half after it, so it cannot be
    // converted. The dot ends the hex escape; a hex digit in its place would be read as part of
    // the number.
    Bstr broken(folder + u"\xD800.wav");
    Bstr good(scene.source);
    Bstr out(scene.dir.File("out.wav"));
    ULONG lengths[] = {0};

    BSTR outputs[] = {broken.get()};
    // The broken name is the output here, so it fails in the space query with the same code as a
    // bare file name, and the log shows a fixed text because the name itself cannot be written.
    EXPECT_EQ(E_UNEXPECTED, scene.object.InitMultiDivideWave(good.get(), 1, outputs, lengths));
    const std::vector<std::string> expected = {
        "CClipwerk::GetHardDiskRemain() is failed by (no valid file name)",
        "CClipwerk::InitMultiDivideWave() is failed by GetHardDiskRemain() 0x8000FFFF"};
    EXPECT_EQ(expected, scene.log.Lines());
    EXPECT_TRUE(scene.object.HoldsNothing());

    // The second half compares the complete log again, so the two lines of the first half have to
    // go.
    scene.log.Clear();
    outputs[0] = out.get();
    // Now the output is good and the source is broken: the space query passes, and opening the
    // source is what fails.
    EXPECT_EQ(E_FAIL, scene.object.InitMultiDivideWave(broken.get(), 1, outputs, lengths));
    EXPECT_EQ(std::vector<std::string>{"CClipwerk::InitMultiDivideWave() is failed by " +
                                       Failed("CreateFile()", kBadNameCode)},
              scene.log.Lines());
    EXPECT_TRUE(scene.object.HoldsNothing());
}

// The flags say whether the pointer is passed or null. `size` is passed as it stands and does not
// have to match the two names and lengths the test holds ready.
struct ArgumentCase {
    const char* name;
    bool source;
    LONG size;
    bool names;
    bool lengths;
    HRESULT result;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class DivideArguments : public ::testing::TestWithParam<ArgumentCase> {};

// Refused calls log nothing and leave the earlier preparation in place.
TEST_P(DivideArguments, RefusedInTheirOrderLeavingEverythingAsItWas) {
    const ArgumentCase& param = GetParam();
    FreeSpace space(1000);
    Scene scene;
    ASSERT_EQ(S_OK, scene.Prepare(scene.Outputs(2), {3000, 0}));
    const auto plan = scene.object.Plan();

    BstrArray names(scene.Outputs(2));
    Bstr in(scene.source);
    // Differs from the first preparation on purpose. If a call got through, the plan would become
    // {0, 0}, {0, 441000} instead of {0, 132300}, {132300, 308700}, and the comparison below would
    // notice.
    ULONG lengths[] = {0, 0};
    EXPECT_EQ(param.result,
              scene.object.InitMultiDivideWave(param.source ? in.get() : nullptr, param.size,
                                               param.names ? names.data() : nullptr,
                                               param.lengths ? lengths : nullptr));
    EXPECT_TRUE(scene.log.Lines().empty());
    EXPECT_EQ(plan, scene.object.Plan());
    // The source of the first preparation must still be open too, so the argument checks have to
    // come before the old state is released.
    EXPECT_TRUE(scene.object.SourceOpen());
}

// Two cases fix the order between them. With everything wrong the answer is E_POINTER, and with
// the source given but size 0 and null arrays it is E_INVALIDARG. So the source is checked before
// the size, and the size before the arrays.
INSTANTIATE_TEST_SUITE_P(Order, DivideArguments,
                         ::testing::Values(ArgumentCase{.name = "NullSourceBeforeSize",
                                                        .source = false,
                                                        .size = 0,
                                                        .names = false,
                                                        .lengths = false,
                                                        .result = E_POINTER},
                                           ArgumentCase{.name = "ZeroSizeBeforeNullArrays",
                                                        .source = true,
                                                        .size = 0,
                                                        .names = false,
                                                        .lengths = false,
                                                        .result = E_INVALIDARG},
                                           ArgumentCase{.name = "NegativeSize",
                                                        .source = true,
                                                        .size = -1,
                                                        .names = true,
                                                        .lengths = true,
                                                        .result = E_INVALIDARG},
                                           ArgumentCase{.name = "NullNames",
                                                        .source = true,
                                                        .size = 2,
                                                        .names = false,
                                                        .lengths = true,
                                                        .result = E_POINTER},
                                           ArgumentCase{.name = "NullLengths",
                                                        .source = true,
                                                        .size = 2,
                                                        .names = true,
                                                        .lengths = false,
                                                        .result = E_POINTER}),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing name is a bad argument, refused before anything is opened: no shortage of memory.
TEST(DividePreparation, NullOutputNameIsRefusedWithNothingLeftOpen) {
    FreeSpace space(1000);
    Scene scene;
    Bstr in(scene.source);
    Bstr first(scene.dir.File("out1.wav"));
    // The null comes after a good name, so a check of the first entry alone would not find it. A
    // null array gives E_POINTER, while a null entry in the array gives E_INVALIDARG.
    BSTR names[] = {first.get(), nullptr};
    ULONG lengths[] = {3000, 0};
    EXPECT_EQ(E_INVALIDARG, scene.object.InitMultiDivideWave(in.get(), 2, names, lengths));
    EXPECT_TRUE(scene.log.Lines().empty()) << ::testing::PrintToString(scene.log.Lines());
    EXPECT_TRUE(scene.object.HoldsNothing());
    EXPECT_TRUE(OthersMayWrite(scene.source));
}

TEST(DividePreparation, SecondPreparationClosesTheFirstSource) {
    FreeSpace space(1000);
    Scene scene;
    const std::string other = scene.dir.File("other.wav");
    // 16,000 bytes of 16-bit mono are 8,000 frames, one second. The second plan splits them at 500
    // ms into 4,000 and 4,000, which cannot be mistaken for the plan of the first source.
    WriteFile(other, CanonicalWave(PcmFormat::Mono(8000), PatternAudio(16000)));
    ASSERT_EQ(S_OK, scene.Prepare(scene.Outputs(3), {3000, 3000, 3000}));
    EXPECT_FALSE(OthersMayWrite(scene.source));
    ASSERT_EQ(S_OK, scene.Prepare(scene.Outputs(2), {500, 0}, other));
    // The object holds one source at a time: the old one has to be free again while the new one is
    // held.
    EXPECT_TRUE(OthersMayWrite(scene.source));
    EXPECT_FALSE(OthersMayWrite(other));
    EXPECT_EQ((std::vector<Piece>{{0, 4000}, {4000, 4000}}), scene.object.Plan());
}

// The failure of the last job is reported until a preparation gets past its argument checks,
// whether that preparation then succeeds or fails.
TEST(DividePreparation, FailedFlagClearedOnlyPastTheArgumentChecks) {
    FreeSpace space(1000);
    Scene scene;
    USHORT percent = 0;
    // The empty first piece passes the preparation and is refused by the job, which is a simple
    // way to get a failed job without damaging a file.
    ASSERT_EQ(S_OK, scene.Prepare(scene.Outputs(2), {0, 3000}));
    ASSERT_EQ(S_OK, scene.object.DoMultiDivide());
    ASSERT_EQ(E_FAIL, WaitForJob(&scene.object));
    scene.object.WaitIdle();

    // Refused for its count of 0, which is before the flag is touched, so the next call still
    // reports the old failure.
    EXPECT_EQ(E_INVALIDARG, scene.Prepare({}, {}));
    EXPECT_EQ(E_FAIL, scene.object.GetCurrentProgress(&percent));
    EXPECT_EQ(100, percent);
    // This one gets past the argument checks and fails later, when the source cannot be opened.
    // The 2 in the log is the system's code for a file that is not found.
    EXPECT_EQ(E_FAIL, scene.Prepare(scene.Outputs(1), {0}, scene.dir.File("absent.wav")));
    EXPECT_EQ("CClipwerk::InitMultiDivideWave() is failed by CreateFile() 2",
              scene.log.Lines().back());
    // S_FALSE instead of E_FAIL shows that the flag was cleared although the preparation failed.
    // The percentage is 100 both times, so only the return value tells the two states apart.
    EXPECT_EQ(S_FALSE, scene.object.GetCurrentProgress(&percent));
    EXPECT_EQ(100, percent);
}

TEST(DividePreparation, RejectedHeaderClosesTheSource) {
    FreeSpace space(1000);
    PcmFormat eightBit = PcmFormat::Mono(8000);
    // The three fields are changed together so that the header stays consistent: 8 bits in one
    // channel make 1 byte per frame and 8,000 bytes per second. That leaves the sample width as
    // the reason for the refusal.
    eightBit.bitsPerSample = 8;
    eightBit.blockAlign = 1;
    eightBit.avgBytesPerSec = 8000;
    Scene scene(CanonicalWave(eightBit, PatternAudio(8000)));
    EXPECT_EQ(E_FAIL, scene.Prepare(scene.Outputs(1), {0}));
    ASSERT_FALSE(scene.log.Lines().empty());
    // A position of 0 means that the line starts with this text. What follows the 0x8 is left
    // open, so the test does not depend on the exact code.
    EXPECT_EQ(0u, scene.log.Lines().back().find(
                      "CClipwerk::InitMultiDivideWave() is failed by CheckWaveFormat() 0x8"));
    EXPECT_TRUE(scene.object.HoldsNothing());
    // The header can be read only after the source was opened, so this failure path has a handle
    // to close. A source left open would make this exclusive open fail.
    EXPECT_TRUE(OthersMayWrite(scene.source));
}

}  // namespace
}  // namespace clipwerk::test
