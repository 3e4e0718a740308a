// The free-space floor of a running divide under the schedule of its queries: a floor that our
// own writes cross is met at the batch that crosses it, another writer's shrinking of the space
// is met within the longest gap, and the number of queries of a job follows its bytes, not the
// chunk size of its format.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "component/space_schedule.h"
#include "platform/volume.h"
#include "tests/support/probe_clipwerk.h"
#include "tests/support/space_clock.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// The largest batch of the copy: the floor is met at most this far behind the point where
// it was crossed.
constexpr uint64_t kBatch = 960 * 1024;
constexpr uint32_t kFloorMB = 50;

// Answers every query with what `free` gives for its number (from 1) and the bytes the job has
// written so far, and counts the queries.
class CountedVolume {
public:
    using Free = std::function<uint64_t(int query, uint64_t written)>;
    CountedVolume(const ProbeClipwerk& object, Free free) {
        platform::SetVolumeSpaceHook(
            [this, &object, free](const std::string&, platform::VolumeSpace* space) {
                space->availableToUser = space->total = space->free =
                    free(++queries_, object.m_dwProcessedBytes);
                return true;
            });
    }
    ~CountedVolume() { platform::SetVolumeSpaceHook(nullptr); }
    int queries() const { return queries_; }

private:
    std::atomic<int> queries_{0};
};

struct Divide {
    TempDir dir;
    LogCapture log{dir};
    ProbeClipwerk object;
    ClientWindow window;
    std::string source = dir.File("source.wav");
    std::vector<std::string> outputs = {dir.File("a.wav"), dir.File("b.wav"), dir.File("c.wav")};

    Divide() {
        window.Attach(&object);
        object.SetAutoStopDiskRemainSize(kFloorMB);
    }
    // A source of `audioBytes` of silence, sparse where the file system allows.
    void MakeSource(const PcmFormat& format, uint64_t audioBytes) {
        Bytes header = CanonicalWave(format, {});
        SetU32(header, 4, static_cast<uint32_t>(36 + audioBytes));
        SetU32(header, 40, static_cast<uint32_t>(audioBytes));
        WriteFile(source, header);
        ASSERT_EQ("", GrowFile(source, 44 + audioBytes));
    }
    HRESULT Run(std::vector<ULONG> lengths) {
        BstrArray names(outputs);
        Bstr in(source);
        const HRESULT prepared =
            object.InitMultiDivideWave(in.get(), names.size(), names.data(), lengths.data());
        EXPECT_EQ(S_OK, prepared) << ::testing::PrintToString(log.Lines());
        if (prepared != S_OK) {
            return prepared;
        }
        EXPECT_EQ(S_OK, object.DoMultiDivide());
        // The worker lets go of the object once every write of the job is done.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (object.references() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(0u, object.references()) << "the job did not end";
        USHORT percent = 0;
        return object.GetCurrentProgress(&percent);
    }
    std::string FirstLine() const {
        const std::vector<std::string> lines = log.Lines();
        return lines.empty() ? "" : lines[0];
    }
};

struct Format {
    const char* name;
    PcmFormat format;
    ULONG pieceMs;  // 352,800,000 bytes of audio in either format
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

const Format kFormats[] = {
    {"Mono22k", PcmFormat::Mono(22050), 8000000},
    {"Stereo44k", PcmFormat::Stereo44k(), 2000000},
};

class FloorSchedule : public ::testing::TestWithParam<Format> {};

// Another writer leaves 16 MB above the floor once the job is prepared; from then on our writes
// alone take the space under the floor, 16 MB into the job. The clock stands still,
// so only the bytes bring the queries on; they come closer as the room shrinks, and the batch
// that finds the space under the floor is not written.
TEST_P(FloorSchedule, OwnWritesMeetTheFloorAtTheBatchThatCrossesIt) {
    const Format& param = GetParam();
    SpaceClock clock;
    Divide job;
    job.outputs.resize(2);
    job.MakeSource(param.format, 24 * kMiB);
    const uint64_t start = (kFloorMB + 16) * kMiB;
    CountedVolume volume(job.object, [start](int query, uint64_t written) {
        return query == 1 ? uint64_t{100000} * kMiB : written < start ? start - written : 0;
    });
    EXPECT_EQ(E_FAIL, job.Run({5000, 0}));
    EXPECT_EQ("CClipwerk::CopyAudioData() is failed by HardDiskRemain shortage 49/50",
              job.FirstLine());
    const uint64_t written = job.object.m_dwProcessedBytes;
    EXPECT_GT(written, 16 * kMiB);
    EXPECT_LE(written, 16 * kMiB + kBatch);
    // Far fewer than one query a chunk (about one second of audio).
    const uint64_t chunks = written / param.format.avgBytesPerSec;
    EXPECT_LT(uint64_t(volume.queries()), chunks / 2) << chunks << " chunks";
}

// Another writer leaves 10 MB at 100 ms into the job (the clock runs at 1 MiB a millisecond
// of the job's own bytes): the job stops within the longest gap between queries.
TEST_P(FloorSchedule, AnotherWritersShrinkingIsMetWithinTheLongestGap) {
    const Format& param = GetParam();
    SpaceClock clock;
    Divide job;
    job.outputs.resize(1);
    job.MakeSource(param.format, 200 * kMiB);
    component::SetSpaceClock([&job] { return uint64_t(job.object.m_dwProcessedBytes) / kMiB; });
    constexpr uint64_t kShrunkAtMs = 100;
    CountedVolume volume(job.object, [](int, uint64_t written) {
        return written / kMiB < kShrunkAtMs ? uint64_t{100000} * kMiB : 10 * kMiB;
    });
    EXPECT_EQ(E_FAIL, job.Run({0}));
    EXPECT_EQ("CClipwerk::CopyAudioData() is failed by HardDiskRemain shortage 10/50",
              job.FirstLine());
    const uint64_t written = job.object.m_dwProcessedBytes;
    EXPECT_GE(written, kShrunkAtMs * kMiB);
    EXPECT_LE(written, (kShrunkAtMs + component::SpaceSchedule::kLongestGapMs) * kMiB + 2 * kBatch);
}

// A divide of 1 GiB into three pieces, its clock at 1 MiB a millisecond: the same number of
// queries for 22.05 kHz mono as for 44.1 kHz stereo (a query a second of audio would make
// 24,347 and 6,087), one for the preparation, one as each piece begins, and one for every
// longest gap.
TEST(FloorSchedule, QueriesOfAGibibyteJobDoNotDependOnTheFormat) {
    std::vector<int> counts;
    for (const Format& format : kFormats) {
        SpaceClock clock;
        Divide job;
        job.MakeSource(format.format, 1024 * kMiB - 44);
        component::SetSpaceClock([&job] { return uint64_t(job.object.m_dwProcessedBytes) / kMiB; });
        CountedVolume volume(job.object, [](int, uint64_t) { return uint64_t{100000} * kMiB; });
        EXPECT_EQ(S_FALSE, job.Run({format.pieceMs, format.pieceMs, 0}))
            << ::testing::PrintToString(job.log.Lines());
        counts.push_back(volume.queries());
        RecordProperty(std::string("queries_") + format.name, volume.queries());
        std::cout << format.name << ": " << volume.queries() << " free-space queries\n";
    }
    ASSERT_EQ(2u, counts.size());
    EXPECT_EQ(counts[0], counts[1]);
    const int most = 1 + 3 + 1024 / int(component::SpaceSchedule::kLongestGapMs);
    EXPECT_LE(counts[0], most);
    EXPECT_GE(counts[0], 4);
}

INSTANTIATE_TEST_SUITE_P(Formats, FloorSchedule, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
