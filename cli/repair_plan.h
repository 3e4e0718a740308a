// What `clipwerk repair` would write into a file that an interrupted job left behind: a header
// whose two size fields do not count the audio the file holds.
#pragma once

#include <cstdint>
#include <string>

#include "cli/wave_probe.h"

namespace clipwerk::cli {

struct RepairPlan {
    enum class Kind { kRepair, kNothing, kRefused };
    Kind kind = Kind::kRefused;
    std::string reason;     // why there is nothing to do, or why it cannot be done
    uint32_t riffSize = 0;  // the sizes to write
    uint32_t dataSize = 0;
    uint64_t frames = 0;        // whole frames behind the data chunk's header
    uint32_t partialBytes = 0;  // bytes of a last, incomplete frame
};

// `chunkFollows`: the bytes behind the audio that the data size counts begin with a chunk.
RepairPlan PlanRepair(const WaveProbe& probe, bool chunkFollows);

}  // namespace clipwerk::cli
