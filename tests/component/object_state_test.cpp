// The object's own state: its start values, the client settings and message table, the
// progress query, the two cleanups and the stop request that nothing clears.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <climits>
#include <cstdlib>

#include "platform/volume.h"
#include "tests/support/probe_clipwerk.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// Every member the cleanups may touch, as values that compare.
struct State {
    // The fields ending in Set keep whether a pointer is non-null, not what it points at, so a
    // snapshot stays comparable after the object has released its tables. What the name arrays
    // hold needs a check of its own.
    bool srcOpen, dstOpen;
    std::u16string inName, outName;
    bool namesSet, segmentsSet, inNamesSet, infoSet, riffSet, dataSizeSet, dataSet;
    LONG numFiles, numInFiles;
    HWND window;
    bool messagesSet;
    uint16_t numMessages;
    uint64_t processed, total, fileBytes;
    uint16_t status;
    int32_t stop;
    uint32_t floor, combinedSize;
    BOOL overwrite;
    uint8_t failed;
    // Memberwise comparison, with the two names compared by content. One EXPECT_EQ on a State
    // therefore also catches a change to a field the test did not think of.
    bool operator==(const State&) const = default;
};

// A null name gets a text of its own, although COM treats a null BSTR as an empty string.
// Comparing against u"" thus also demands that the string is allocated.
std::u16string Text(BSTR name) {
    return name == nullptr
               ? u"<null>"
               : std::u16string(reinterpret_cast<const char16_t*>(name), SysStringLen(name));
}

// The values are matched to State by position. Neighbours of one type, such as the run of flags or
// the three byte counters, can be swapped without a compile error, so a new field must go into the
// same place in State, here and in kNewObject.
State Snapshot(const ProbeClipwerk& p) {
    return {p.m_hSrcFile.IsOpen(),
            p.m_hDstFile.IsOpen(),
            Text(p.m_bstrInFileName),
            Text(p.m_bstrOutFileName),
            p.m_pbstrFileNames != nullptr,
            p.m_pSegments != nullptr,
            p.m_pbstrInFileNames != nullptr,
            p.m_pWaveInfo != nullptr,
            p.m_pRiffSizePos != nullptr,
            p.m_pDataSizePos != nullptr,
            p.m_pDataPos != nullptr,
            p.m_lNumOfFiles,
            p.m_lNumOfInFiles,
            p.m_hClientWnd,
            p.m_pMessageIds != nullptr,
            p.m_wNumOfWndMsg,
            p.m_dwProcessedBytes,
            p.m_dwTotalBytes,
            p.m_dwFileBytes,
            p.m_wStatus,
            p.m_lStopFlag,
            p.m_dwStopRemainSize,
            p.m_dwCombinedSize,
            p.m_bOverwriteSrc,
            p.m_bJobFailed};
}

// By position as well: the two names are empty but not null, and the single 50 is the free-space
// floor. A changed default floor has to be changed here and in the NewObject test.
const State kNewObject = {false, false, u"", u"", false,   false, false, false, false,
                          false, false, 0,   0,   nullptr, false, 0,     0,     0,
                          0,     0,     0,   50,  0,       0,     0};

// Zeroed memory from the C heap. Fill hands these blocks over to the object, whose cleanups
// release them, so this allocator must stay the counterpart of the one they free with.
template <typename T>
T* Table(size_t count) {
    return static_cast<T*>(std::calloc(count, sizeof(T)));
}

// Two levels of ownership: each string is a BSTR of its own and the array around them comes from
// Table. The array carries no length, so whoever stores it must also set the matching count
// member.
BSTR* Names(const std::vector<std::u16string>& names) {
    BSTR* array = Table<BSTR>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        array[i] = SysAllocString(reinterpret_cast<const OLECHAR*>(names[i].c_str()));
    }
    return array;
}

TEST(NewObject, ReportsNoJobAndTheDefaultFloor) {
    ObjectRef object;
    // Neither 7 nor the 12345 used for the floor further down is an expected answer, so a getter
    // that returned success without writing would be noticed.
    USHORT percent = 7;
    EXPECT_EQ(S_FALSE, object->GetCurrentProgress(&percent));
    EXPECT_EQ(100, percent);
    ULONG floor = 0;
    EXPECT_EQ(S_OK, object->GetAutoStopRemainSize(&floor));
    EXPECT_EQ(50u, floor);

    // The same start state seen from inside, including the members that no interface method
    // reports.
    ProbeClipwerk probe;
    EXPECT_EQ(kNewObject, Snapshot(probe));
}

TEST(Settings, NullPointersAreRefused) {
    ObjectRef object;
    EXPECT_EQ(E_POINTER, object->GetCurrentProgress(nullptr));
    EXPECT_EQ(E_POINTER, object->GetAutoStopRemainSize(nullptr));
}

TEST(Settings, TheFloorTakesAnyValue) {
    ObjectRef object;
    for (ULONG value : {0ul, 1ul, 0xFFFFFFFFul}) {
        EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(value));
        ULONG floor = 12345;
        EXPECT_EQ(S_OK, object->GetAutoStopRemainSize(&floor));
        EXPECT_EQ(value, floor);
    }
}

// No table and a table of size zero both come back as an empty list; a test that must tell them
// apart looks at the pointer itself.
std::vector<uint32_t> Entries(const ProbeClipwerk& probe) {
    if (probe.m_pMessageIds == nullptr) {
        return {};
    }
    return std::vector<uint32_t>(probe.m_pMessageIds, probe.m_pMessageIds + probe.m_wNumOfWndMsg);
}

TEST(MessageTable, EntriesInsideTheTableOnly) {
    ProbeClipwerk probe;
    EXPECT_EQ(E_FAIL, probe.SetMessageId(0, 0x8001)) << "no table yet";
    ASSERT_EQ(S_OK, probe.SetMessageSize(3));
    EXPECT_EQ(S_OK, probe.SetMessageId(2, 0x8003));
    EXPECT_EQ(E_FAIL, probe.SetMessageId(3, 0x8004));
    // The index is signed and must be checked at full width. Cut to 16 bits, INT_MIN would become
    // 0 and overwrite the first entry, while -1 and INT_MAX would both become 0xFFFF. The
    // comparison at the end shows that the refused calls wrote nothing into the table.
    EXPECT_EQ(E_FAIL, probe.SetMessageId(-1, 0x8005));
    EXPECT_EQ(E_FAIL, probe.SetMessageId(INT_MIN, 0x8006));
    EXPECT_EQ(E_FAIL, probe.SetMessageId(INT_MAX, 0x8007));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0x8003}), Entries(probe));
}

TEST(MessageTable, SizeZeroLeavesNoTable) {
    ProbeClipwerk probe;
    ASSERT_EQ(S_OK, probe.SetMessageSize(2));
    EXPECT_EQ(S_OK, probe.SetMessageSize(0));
    EXPECT_EQ(nullptr, probe.m_pMessageIds);
    EXPECT_EQ(E_FAIL, probe.SetMessageId(0, 0x8001));
}

TEST(MessageTable, ResizeClearsTheEntries) {
    ProbeClipwerk probe;
    ASSERT_EQ(S_OK, probe.SetMessageSize(2));
    ASSERT_EQ(S_OK, probe.SetMessageId(0, 0x8001));
    ASSERT_EQ(S_OK, probe.SetMessageId(1, 0x8002));
    // The size is the same as before on purpose: keeping the old table when the count does not
    // change would leave 0x8001 and 0x8002 in place.
    ASSERT_EQ(S_OK, probe.SetMessageSize(2));
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), Entries(probe));
}

TEST(MessageTable, TheLargestTableReachesItsLastEntry) {
    ProbeClipwerk probe;
    // 0xFFFF is the largest count a 16-bit member can hold. The last valid index is then 0xFFFE,
    // and index 0xFFFF, equal to the count, is the first one refused.
    ASSERT_EQ(S_OK, probe.SetMessageSize(0xFFFF));
    EXPECT_EQ(S_OK, probe.SetMessageId(0xFFFE, 0x8001));
    EXPECT_EQ(E_FAIL, probe.SetMessageId(0xFFFF, 0x8001));
    EXPECT_EQ(0x8001u, probe.m_pMessageIds[0xFFFE]);
}

struct ProgressCase {
    uint32_t total;
    uint32_t processed;
    USHORT percent;
};

class RunningProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(RunningProgress, IsAPercentageFromZeroTo100) {
    const ProgressCase& c = GetParam();
    ProbeClipwerk probe;
    // Setting the status by hand makes the query treat the object as running, so the arithmetic is
    // tested without a worker thread or files.
    probe.m_wStatus = 4;
    probe.m_dwTotalBytes = c.total;
    probe.m_dwProcessedBytes = c.processed;
    USHORT percent = 0xBEEF;
    EXPECT_EQ(S_OK, probe.GetCurrentProgress(&percent));
    EXPECT_EQ(c.percent, percent);
}

// Fractions are cut off: 148 of 150 is 98.67 and reads 98, while 150 of 150 would be 100 and is
// held at 99. A total of zero reads 0 instead of dividing by it. 3000000000 times 100 does not fit
// 32 bits, so the 75 needs wider arithmetic, and a processed count beyond the total still reads
// 99.
INSTANTIATE_TEST_SUITE_P(
    Counters, RunningProgress,
    // A running job reads 99 at most: 100 waits for its recorded end.
    ::testing::Values(ProgressCase{1000000, 500000, 50}, ProgressCase{1000050, 1000050, 99},
                      ProgressCase{150, 150, 99}, ProgressCase{150, 149, 99},
                      ProgressCase{150, 148, 98}, ProgressCase{0, 0, 0}, ProgressCase{0, 5000, 0},
                      ProgressCase{1, 0, 0}, ProgressCase{1, 1, 99}, ProgressCase{99, 50, 50},
                      ProgressCase{99, 99, 99}, ProgressCase{4000000000u, 3000000000u, 75},
                      ProgressCase{0xFFFFFFFFu, 0xFFFFFFFFu, 99},
                      ProgressCase{1000, 0xFFFFFFFFu, 99}));

TEST(RunningProgress, EveryTotalUnder100StaysInRange) {
    ProbeClipwerk probe;
    probe.m_wStatus = 4;
    for (uint32_t total = 1; total < 100; ++total) {
        for (uint32_t processed = 0; processed <= total; ++processed) {
            probe.m_dwTotalBytes = total;
            probe.m_dwProcessedBytes = processed;
            USHORT percent = 0xBEEF;
            ASSERT_EQ(S_OK, probe.GetCurrentProgress(&percent));
            // The product comes before the division: 2 of 3 gives 200 / 3 = 66. Dividing the total
            // by 100 first would give zero for these totals. The product stays at or below 9900
            // here, so 32 bits are enough for the expected value.
            EXPECT_EQ(std::min(processed * 100 / total, 99u), percent)
                << processed << " of " << total;
        }
    }
}

TEST(IdleProgress, TellsTheLastJobsOutcome) {
    ProbeClipwerk probe;
    // Counters that would read as 1 percent if a job were running. With none running they are
    // ignored and the query answers 100 after a failure too, so a client polling for 100 stops
    // waiting and has to tell the outcome from the return code.
    probe.m_dwTotalBytes = 1000;
    probe.m_dwProcessedBytes = 10;
    USHORT percent = 0;
    EXPECT_EQ(S_FALSE, probe.GetCurrentProgress(&percent));
    EXPECT_EQ(100, percent);
    probe.m_bJobFailed = 1;
    percent = 0;
    EXPECT_EQ(E_FAIL, probe.GetCurrentProgress(&percent));
    EXPECT_EQ(100, percent);
}

// A preparation refused at its argument checks keeps the failure; one that gets past them,
// and then fails, clears it.
TEST(IdleProgress, OnlyAPreparationPastItsArgumentChecksClearsAFailure) {
    TempDir dir;
    LogCapture log(dir);
    ProbeClipwerk probe;
    probe.m_bJobFailed = 1;
    USHORT percent = 0;
    EXPECT_EQ(E_POINTER, probe.InitMultiDivideWave(nullptr, 1, nullptr, nullptr));
    EXPECT_EQ(E_FAIL, probe.GetCurrentProgress(&percent));
    Bstr missing(dir.File("missing.wav"));
    BstrArray outputs({dir.File("out.wav")});
    ULONG lengths[] = {0};
    EXPECT_EQ(E_INVALIDARG, probe.InitMultiDivideWave(missing.get(), 0, outputs.data(), lengths));
    EXPECT_EQ(E_FAIL, probe.GetCurrentProgress(&percent));
    // The arguments are acceptable now, but the source does not exist. The call fails, yet the old
    // failure is gone afterwards: the progress query reports how a job ended, not that a
    // preparation was refused.
    EXPECT_EQ(E_FAIL, probe.InitMultiDivideWave(missing.get(), 1, outputs.data(), lengths));
    EXPECT_EQ(S_FALSE, probe.GetCurrentProgress(&percent));
    EXPECT_EQ(100, percent);
}

// The object as a prepared job leaves it, so that the cleanups have everything to release.
void Fill(ProbeClipwerk& probe, const TempDir& dir) {
    WriteFile(dir.File("src"), Bytes(8));
    // Real files, so that the handles are truly open and closing them can be observed. A failed
    // ASSERT leaves Fill alone, not the test that called it, which would go on with a half-filled
    // object.
    ASSERT_TRUE(probe.m_hSrcFile.Open(dir.File("src"), platform::Access::kRead,
                                      platform::Share::kRead,
                                      platform::Disposition::kOpenExisting));
    ASSERT_TRUE(probe.m_hDstFile.Open(dir.File("dst"), platform::Access::kWrite,
                                      platform::Share::kNone,
                                      platform::Disposition::kCreateAlways));
    // A new object already owns an allocated empty string here, which would leak if the pointer
    // were simply overwritten.
    SysFreeString(probe.m_bstrInFileName);
    probe.m_bstrInFileName = SysAllocString(OLESTR("in.wav"));
    SysFreeString(probe.m_bstrOutFileName);
    probe.m_bstrOutFileName = SysAllocString(OLESTR("out.wav"));
    // Two divide names against three combine names, each with its matching count, so the snapshot
    // shows which of the two lists a cleanup has released.
    probe.m_pbstrFileNames = Names({u"a.wav", u"b.wav"});
    probe.m_lNumOfFiles = 2;
    probe.m_pSegments = Table<component::DivideSegment>(2);
    probe.m_pbstrInFileNames = Names({u"c.wav", u"d.wav", u"e.wav"});
    probe.m_lNumOfInFiles = 3;
    probe.m_pWaveInfo = Table<wave::WaveFormatInfo>(3);
    probe.m_pRiffSizePos = Table<uint32_t>(3);
    probe.m_pDataSizePos = Table<uint32_t>(3);
    probe.m_pDataPos = Table<uint32_t>(3);
    // An invented handle that is stored and compared, never used as a window. The numbers below
    // are nonzero for a similar reason: a field that a cleanup resets by mistake then differs from
    // the snapshot.
    probe.m_hClientWnd = reinterpret_cast<HWND>(0x1234);
    ASSERT_EQ(S_OK, probe.SetMessageSize(2));
    probe.m_dwProcessedBytes = 11;
    probe.m_dwTotalBytes = 22;
    probe.m_dwFileBytes = 33;
    probe.m_wStatus = 3;
    probe.m_lStopFlag = 1;
    probe.m_dwStopRemainSize = 7;
    probe.m_dwCombinedSize = 44;
    probe.m_bOverwriteSrc = 1;
    probe.m_bJobFailed = 1;
}

TEST(Cleanups, OnANewObjectChangeNothing) {
    ProbeClipwerk probe;
    // Both cleanups run on null pointers and closed files, and again after each other, so neither
    // may rely on a job having been prepared.
    probe.CleanupDivide();
    EXPECT_EQ(kNewObject, Snapshot(probe));
    probe.CleanupCombine();
    EXPECT_EQ(kNewObject, Snapshot(probe));
    probe.CleanupDivide();
    probe.CleanupCombine();
    EXPECT_EQ(kNewObject, Snapshot(probe));
}

TEST(Cleanups, DivideReleasesItsJobAndKeepsTheCombineNames) {
    TempDir dir;
    ProbeClipwerk probe;
    Fill(probe, dir);
    // Taken before the cleanup and then edited, so each field not named below must survive it: the
    // client window, message table, counters, stop request and floor among them.
    State expected = Snapshot(probe);
    probe.CleanupDivide();
    expected.srcOpen = expected.dstOpen = false;
    expected.namesSet = expected.segmentsSet = false;
    // These four tables serve both kinds of job, so either cleanup releases them; the name lists
    // are what each one keeps for the other.
    expected.infoSet = expected.riffSet = expected.dataSizeSet = expected.dataSet = false;
    expected.numFiles = 0;
    expected.status = 0;
    expected.combinedSize = 0;
    expected.overwrite = 0;
    expected.failed = 0;
    EXPECT_EQ(expected, Snapshot(probe));
    // The snapshot proves no more than that the array pointer is still set. Reading a name from
    // the middle checks that the strings in it were left alone too.
    EXPECT_EQ(u"d.wav", Text(probe.m_pbstrInFileNames[1]));
}

TEST(Cleanups, CombineReleasesItsJobAndKeepsTheDivideNamesAndPlan) {
    TempDir dir;
    ProbeClipwerk probe;
    Fill(probe, dir);
    State expected = Snapshot(probe);
    probe.CleanupCombine();
    expected.srcOpen = expected.dstOpen = false;
    expected.inNamesSet = false;
    expected.infoSet = expected.riffSet = expected.dataSizeSet = expected.dataSet = false;
    expected.numInFiles = 0;
    expected.status = 0;
    expected.combinedSize = 0;
    expected.overwrite = 0;
    expected.failed = 0;
    EXPECT_EQ(expected, Snapshot(probe));
    EXPECT_EQ(u"b.wav", Text(probe.m_pbstrFileNames[1]));
    // A second cleanup finds nothing left to release twice.
    probe.CleanupCombine();
    EXPECT_EQ(expected, Snapshot(probe));
}

// Free space that never limits a job.
class AmpleSpace {
public:
    // The hook is one setting for the whole process, not one per object, so the destructor has to
    // take it away again or later tests would see this made-up volume.
    AmpleSpace() {
        platform::SetVolumeSpaceHook([](const std::string&, platform::VolumeSpace* space) {
            space->availableToUser = space->total = space->free = uint64_t{1} << 40;
            return true;
        });
    }
    ~AmpleSpace() { platform::SetVolumeSpaceHook(nullptr); }
};

// A stop applies to the job that runs or is prepared: the cleanups leave it, each preparation
// clears it, and a stop asked between a preparation and its start still stops that job. A stop
// left over from an earlier job (or the floor's own) once made every later job write empty
// files and report success.
TEST(StopRequest, AppliesToTheJobThatRunsOrIsPrepared) {
    TempDir dir;
    LogCapture log(dir);
    AmpleSpace space;
    // Declared after the space hook and therefore destroyed before it, so the hook is in place for
    // as long as the object lives.
    ProbeClipwerk probe;
    EXPECT_EQ(S_OK, probe.StopProcess());
    EXPECT_EQ(1, probe.m_lStopFlag);
    probe.CleanupDivide();
    probe.CleanupCombine();
    EXPECT_EQ(1, probe.m_lStopFlag);

    const std::string source = dir.File("source.wav");
    // 352800 bytes at 4 bytes a frame are 88200 frames, two seconds at 44100 Hz. The length of
    // 1000 ms takes 44100 of them and the closing 0 takes the rest, another 44100.
    WriteFile(source, CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(176400 * 2)));
    Bstr in(source);
    BstrArray outputs({dir.File("out1.wav"), dir.File("out2.wav")});
    ULONG lengths[] = {1000, 0};
    const auto divide = [&](bool stopBeforeStart) {
        EXPECT_EQ(S_OK, probe.InitMultiDivideWave(in.get(), 2, outputs.data(), lengths))
            << ::testing::PrintToString(log.Lines());
        // On the first run this is the stop asked for above, before there was any job, which
        // outlived both cleanups and is cleared by the preparation.
        EXPECT_EQ(0, probe.m_lStopFlag);
        if (stopBeforeStart) {
            probe.StopProcess();
        }
        EXPECT_EQ(S_OK, probe.DoMultiDivide());
        EXPECT_EQ(S_FALSE, WaitForJob(&probe));
        // The job's end can be seen before the worker has let go of the object. The probe lives on
        // this stack and is prepared again at once, so the test waits until no reference is left.
        while (probe.references() > 0) {
            usleep(1000);
        }
    };
    divide(false);
    for (const char* name : {"out1.wav", "out2.wav"}) {
        EXPECT_EQ(44100u, ReadIndependently(dir.File(name)).frames) << name;
    }
    // The first run's second piece must go, or its mere presence would make the check after the
    // stopped run fail.
    ASSERT_EQ(0, ::unlink(dir.File("out2.wav").c_str()));
    divide(true);
    EXPECT_EQ(1, probe.m_lStopFlag);
    // The stopped job still leaves a readable first file that holds no audio, and it never gets as
    // far as creating the second. Its end was reported with the same S_FALSE as a complete one.
    EXPECT_EQ(0u, ReadIndependently(dir.File("out1.wav")).frames) << "the stop was not honoured";
    EXPECT_FALSE(FileExists(dir.File("out2.wav")));

    // The stop flag is still 1 from the divide, so this also shows that a combine's preparation
    // clears what another kind of job left. The full 176400 frames at the end prove that the old
    // stop cut nothing short.
    BstrArray inputs({source, source});
    Bstr combined(dir.File("combined.wav"));
    ASSERT_EQ(S_OK, probe.InitMultiCombineWave(inputs.data(), 2, combined.get()));
    EXPECT_EQ(0, probe.m_lStopFlag);
    ASSERT_EQ(S_OK, probe.DoMultiCombine());
    EXPECT_EQ(S_FALSE, WaitForJob(&probe));
    while (probe.references() > 0) {
        usleep(1000);
    }
    EXPECT_EQ(2u * 88200, ReadIndependently(dir.File("combined.wav")).frames);
}

}  // namespace
}  // namespace clipwerk::test
