#include "cli/jobs/held_frames.h"

#include <algorithm>

namespace clipwerk::cli {

HeldFrames HeldFramesOf(uint64_t dataStart, uint64_t fileSize, uint32_t frameBytes) {
    const uint32_t frame = std::max(1u, frameBytes);
    const uint64_t behind = fileSize > dataStart ? fileSize - dataStart : 0;
    HeldFrames held;
    held.dataSize = behind / frame * frame;
    // An odd data size is followed by a pad byte: the byte behind the frames serves, else the
    // last frame goes.
    held.padded = held.dataSize % 2 == 1 && dataStart + held.dataSize < fileSize;
    held.dataSize -= held.dataSize % 2 == 1 && !held.padded ? frame : 0;
    held.length = dataStart + held.dataSize + (held.padded ? 1 : 0);
    return held;
}

}  // namespace clipwerk::cli
