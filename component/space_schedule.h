// When a running copy asks for the free space again. A query costs a system call (far more
// under Wine), so it is not made for every chunk; it is made whenever the bytes that could
// have been written since the last answer might have used half of the room then left above
// the floor: our own bytes, counted exactly, and another writer's, at most kOtherWriterRate.
// Never more than kLongestGapMs pass between two queries while the copy runs. The count of
// queries thus follows the bytes and the time of a job, not the chunk size of its format.
#pragma once

#include <cstdint>
#include <functional>

namespace clipwerk::component {

class SpaceSchedule {
public:
    // A fast disk written by someone else at the same time: 2 MiB a millisecond.
    static constexpr uint64_t kOtherWriterBytesPerMs = uint64_t{2} << 20;
    static constexpr uint64_t kLongestGapMs = 50;

    // Whether the free space must be asked before `bytes` more are written now, under a
    // floor of `floorMB`.
    bool Due(uint64_t bytes, uint32_t floorMB, uint64_t nowMs) const;
    // The answer of a query made at `nowMs`; `unwrittenBytes` were counted by Due() but are
    // not yet written, so the answer does not include them.
    void Answered(uint32_t freeMB, uint64_t unwrittenBytes, uint64_t nowMs);
    // Bytes about to be written that the last answer does not include.
    void Counted(uint64_t bytes) { unseen_ += bytes; }

private:
    bool answered_ = false;
    uint32_t freeMB_ = 0;
    uint64_t unseen_ = 0;
    uint64_t answeredMs_ = 0;
};

// The clock the schedule reads, in milliseconds from an arbitrary start.
uint64_t SpaceClockMs();
// Test seam: while set, SpaceClockMs() returns what `clock` does.
void SetSpaceClock(std::function<uint64_t()> clock);

}  // namespace clipwerk::component
