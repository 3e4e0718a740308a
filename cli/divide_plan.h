// The pieces of a divide as the library plans them, for the progress bar and for explaining an
// empty piece: each length in whole blocks of frames, the last piece taking the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/wave_probe.h"

namespace clipwerk::cli {

struct DividePlan {
    std::vector<uint64_t> frames;  // per piece, after the last one took the rest
    uint64_t plannedFrames = 0;    // the lengths' sum before that
    uint64_t sourceFrames = 0;

    bool TooLong() const { return plannedFrames > sourceFrames; }
    uint64_t Bytes(size_t piece, const WaveProbe& source) const {
        return frames[piece] * source.FrameBytes();
    }
};

DividePlan PlanDivide(const WaveProbe& source, const std::vector<uint32_t>& lengthsMs);

}  // namespace clipwerk::cli
