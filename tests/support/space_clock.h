// The clock of the free-space schedule in a test's hands: frozen at a time the test moves, or
// jumping a whole gap at every reading, so that the copy asks for the space at every chunk and
// a volume script can act at the query of a chosen chunk.
#pragma once

#include <atomic>
#include <cstdint>

#include "component/space_schedule.h"

namespace clipwerk::test {

class SpaceClock {
public:
    enum class Mode { kFrozen, kGapAtEveryReading };

    explicit SpaceClock(Mode mode = Mode::kFrozen) : mode_(mode) {
        component::SetSpaceClock([this] {
            return mode_ == Mode::kFrozen ? now_.load()
                                          : now_.fetch_add(component::SpaceSchedule::kLongestGapMs);
        });
    }
    ~SpaceClock() { component::SetSpaceClock(nullptr); }
    SpaceClock(const SpaceClock&) = delete;
    SpaceClock& operator=(const SpaceClock&) = delete;

    void Set(uint64_t ms) { now_ = ms; }
    uint64_t Now() const { return now_; }

private:
    const Mode mode_;
    std::atomic<uint64_t> now_{1000};
};

}  // namespace clipwerk::test
