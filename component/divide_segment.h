#pragma once

#include <cstdint>

namespace clipwerk::component {

// One planned piece of a divide, counted in sample frames from the source's first audio frame.
struct DivideSegment {
    uint32_t dwStartSample;
    uint32_t dwNumOfSamples;
};

}  // namespace clipwerk::component
