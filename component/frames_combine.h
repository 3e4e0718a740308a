// What a combine of the second door holds beside the shared tables: every input's layout (64-bit
// places, any PCM format), the output's header with the first input's descriptive chunks, and
// the audio bytes of all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "wave/header_writer.h"
#include "wave/metadata.h"
#include "wave/wave_layout.h"

namespace clipwerk::component {

struct FramesCombine {
    bool active = false;
    std::vector<wave::WaveLayout> layouts;
    wave::WaveHeader header;
    uint64_t audioBytes = 0;
};

// The data chunk's bytes that make whole frames.
inline uint64_t WholeFrameBytes(const wave::WaveLayout& layout) {
    return layout.frames() * layout.format.blockAlign;
}

}  // namespace clipwerk::component
