// What `clipwerk repair` would do to a file that an interrupted job left behind: write a header
// whose two size fields do not count the audio the file holds, or cut the bytes that follow the
// RIFF chunk of a header that counts it.
#pragma once

#include <cstdint>
#include <string>

#include "cli/jobs/wave_probe.h"

namespace clipwerk::cli {

struct RepairPlan {
    enum class Kind { kRepair, kCut, kNothing, kRefused };
    Kind kind = Kind::kRefused;
    std::string reason;     // why there is nothing to do, or why it cannot be done
    uint32_t riffSize = 0;  // the sizes to write
    uint32_t dataSize = 0;
    uint64_t frames = 0;        // whole frames of audio
    uint32_t partialBytes = 0;  // bytes of a last, incomplete frame
    uint64_t chunksAt = 0;      // where the chunks behind the audio begin (0: none)
    uint64_t chunks = 0;
    uint64_t tagAt = 0;  // where an ID3v1 tag begins, left behind the RIFF chunk (0: none)
    uint64_t cutAt = 0;  // kCut: where the file is to end, the end of its RIFF chunk
    uint64_t cutBytes = 0;
};

// Only a file that does not hold what its header says (probe.sound false) is repaired. When its
// only fault is what follows its RIFF chunk, it is cut there (no ID3v1 tag is ever cut); else
// its audio is what lies between the data chunk's header and the chunks or the tag that end it
// (probe.tail).
RepairPlan PlanRepair(const WaveProbe& probe);

}  // namespace clipwerk::cli
