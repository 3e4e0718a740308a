// When the copy asks for the free space again: the rules of the schedule, case by case.
#include <gtest/gtest.h>

#include <cstdint>

#include "component/space_schedule.h"

namespace clipwerk::test {
namespace {

using component::SpaceSchedule;

constexpr uint64_t kMiB = uint64_t{1} << 20;

struct DueCase {
    const char* name;
    bool answered;
    uint32_t freeMB;     // the last answer
    uint64_t unwritten;  // counted at that answer, not yet written
    uint64_t counted;    // counted since
    uint64_t bytes;      // about to be written
    uint32_t floorMB;
    uint64_t elapsedMs;
    bool due;
};

void PrintTo(const DueCase& c, std::ostream* out) { *out << c.name; }

class SpaceScheduleDue : public ::testing::TestWithParam<DueCase> {};

TEST_P(SpaceScheduleDue, AsksWhenHalfTheRoomCouldBeGone) {
    const DueCase& c = GetParam();
    SpaceSchedule schedule;
    if (c.answered) {
        schedule.Answered(c.freeMB, c.unwritten, 1000);
        schedule.Counted(c.counted);
    }
    EXPECT_EQ(c.due, schedule.Due(c.bytes, c.floorMB, 1000 + c.elapsedMs));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpaceScheduleDue,
    ::testing::Values(
        DueCase{"FirstChunkOfACopy", false, 0, 0, 0, kMiB, 50, 0, true},
        DueCase{"AmpleRoomJustAsked", true, 1050, 0, 0, kMiB, 50, 0, false},
        // 1,000 MB of room: asked again once 500 MB could have been written.
        DueCase{"HalfTheRoomWrittenByUs", true, 1050, 0, 499 * kMiB, kMiB, 50, 0, true},
        DueCase{"JustUnderHalfTheRoom", true, 1050, 0, 498 * kMiB, kMiB, 50, 0, false},
        DueCase{"BytesUnwrittenAtTheAnswerCount", true, 1050, 499 * kMiB, 0, kMiB, 50, 0, true},
        // 40 MB of room: another writer at 2 MiB a millisecond could use half in 10 ms.
        DueCase{"AnotherWriterCouldHaveUsedHalf", true, 90, 0, 0, 0, 50, 10, true},
        DueCase{"AnotherWriterNotYet", true, 90, 0, 0, 0, 50, 9, false},
        DueCase{"LongestGapPassed", true, 100000, 0, 0, 0, 50, SpaceSchedule::kLongestGapMs, true},
        DueCase{"JustInsideTheGap", true, 100000, 0, 0, 0, 50, SpaceSchedule::kLongestGapMs - 1,
                false},
        // The client raised the floor to the space last seen, or beyond: asked at once.
        DueCase{"FloorRaisedToTheSpaceSeen", true, 1050, 0, 0, 1, 1050, 0, true},
        DueCase{"AtTheFloorEveryChunk", true, 50, 0, 0, 1, 50, 0, true},
        DueCase{"FloorOfZeroStillAsksByBytes", true, 100, 0, 50 * kMiB, 0, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A clock that runs backwards (a test's, or a system's adjusted) is no elapsed time.
TEST(SpaceSchedule, AClockThatGoesBackIsNoTimePassed) {
    SpaceSchedule schedule;
    schedule.Answered(100000, 0, 5000);
    EXPECT_FALSE(schedule.Due(0, 50, 1000));
}

}  // namespace
}  // namespace clipwerk::test
