// How much of an unfinished output its header can count: the whole frames that lie behind the
// data chunk's start, and the length the file then has, with the pad byte behind an odd data
// size. Shared by the failed combine's own mend and by `repair`.
#pragma once

#include <cstdint>

namespace clipwerk::cli {

struct HeldFrames {
    uint64_t dataSize = 0;  // the bytes of whole frames the data chunk is to count
    bool padded = false;    // the byte behind an odd data size stays as its pad byte
    uint64_t length = 0;    // where the file is to end: audio, and the pad byte
};

// `dataStart`: the first audio byte; `fileSize`: the bytes the file holds.
HeldFrames HeldFramesOf(uint64_t dataStart, uint64_t fileSize, uint32_t frameBytes);

}  // namespace clipwerk::cli
