// The chunks that follow the audio inside a RIFF chunk (a LIST of tags, a cue list): the header
// reader stops at the audio, so this walk tells whether what lies behind it is chunks or bytes
// that belong to no chunk.
#pragma once

#include <cstdint>

#include "wave/byte_source.h"

namespace clipwerk::wave {

struct ChunksBehind {
    bool readFailed = false;
    int error = 0;        // of a failed read or move
    uint64_t end = 0;     // where the last whole chunk ends, or the audio when none follows it
    uint64_t chunks = 0;  // whole chunks met
};

// Walks from `audioEnd` (the first byte behind the audio) over every chunk that lies whole
// before `limit`: an id of printable characters, its size, its body and the pad byte of an odd
// size. The source must stand at `position`; it is left where the walk stopped reading.
ChunksBehind WalkChunksBehind(ByteSource& source, uint64_t position, uint64_t audioEnd,
                              uint64_t limit);

}  // namespace clipwerk::wave
