/*
 * Decides from the last free-space answer, the bytes counted since and the time passed whether a
 * new query is due. Due() changes nothing; Answered() starts a new count, and until its first call
 * every Due() says yes. The clock behind the times can be replaced under a lock.
 */
#include "component/space_schedule.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace clipwerk::component {

bool SpaceSchedule::Due(uint64_t bytes, uint32_t floorMB, uint64_t nowMs) const {
    // The floor may have been raised since the last answer: the room is measured anew.
    if (!answered_ || freeMB_ <= floorMB) {
        return true;
    }
    // A time before the last answer counts as no time passed instead of wrapping.
    const uint64_t elapsed = nowMs > answeredMs_ ? nowMs - answeredMs_ : 0;
    if (elapsed >= kLongestGapMs) {
        return true;
    }
    const uint64_t room = uint64_t(freeMB_ - floorMB) << 20;
    // With 1100 MB free and a floor of 100, half the room is 500 MiB; after 40 ms another writer
    // accounts for 80, so 420 of our own make a query due.
    const uint64_t couldHaveUsed = unseen_ + bytes + elapsed * kOtherWriterBytesPerMs;
    return couldHaveUsed >= room / 2;
}

void SpaceSchedule::Answered(uint32_t freeMB, uint64_t unwrittenBytes, uint64_t nowMs) {
    answered_ = true;
    freeMB_ = freeMB;
    unseen_ = unwrittenBytes;
    answeredMs_ = nowMs;
}

namespace {
struct ClockSlot {
    std::mutex lock;
    std::shared_ptr<std::function<uint64_t()>> clock;
};

// Never destroyed: a worker may copy while exit() runs the destructors.
ClockSlot& TheSlot() {
    static auto* slot = new ClockSlot;
    return *slot;
}
}  // namespace

uint64_t SpaceClockMs() {
    ClockSlot& slot = TheSlot();
    std::shared_ptr<std::function<uint64_t()>> clock;
    {
        std::lock_guard<std::mutex> guard(slot.lock);
        // The copied pointer keeps the clock alive if it is replaced during the call, which runs
        // outside the lock.
        clock = slot.clock;
    }
    if (clock) {
        return (*clock)();
    }
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetSpaceClock(std::function<uint64_t()> clock) {
    ClockSlot& slot = TheSlot();
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.clock = clock ? std::make_shared<std::function<uint64_t()>>(std::move(clock)) : nullptr;
}

}  // namespace clipwerk::component
