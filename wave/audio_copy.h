// The chunked copy of audio bytes between two open files. Before every chunk the caller is
// asked whether to stop, and before writing it whether the free space allows it; no byte is
// written after either said no.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"
#include "wave/wave_format.h"

namespace clipwerk::wave {

class CopyHooks {
public:
    virtual ~CopyHooks() = default;
    // Asked before each chunk and once more after the last.
    virtual bool StopRequested() = 0;
    // Asked after each read, before the chunk is written; false ends the copy.
    virtual bool SpaceAllowsWrite() = 0;
    // Told after each chunk has been written completely.
    virtual void Written(uint32_t bytes) = 0;
};

enum class CopyEnd {
    kDone,          // every byte copied
    kStopped,       // a stop request was met
    kNoMemory,      // no buffer
    kReadFailed,    // error: the read's error code
    kEndOfSource,   // the source ended before the count was reached
    kSpaceRefused,  // SpaceAllowsWrite said no
    kWriteFailed,   // error: the write's error code
};

struct CopyResult {
    CopyEnd end = CopyEnd::kDone;
    int error = 0;
};

// About one second of audio per chunk, whatever the header claims: an average byte rate of 0
// or beyond two seconds of audio falls back to block align × rate, and that to 64 KiB.
size_t ChunkBytesFor(const WaveFormatInfo& format);

// Copies `count` bytes from the source's position to the destination's position.
CopyResult CopyChunks(platform::File& source, platform::File& destination, uint32_t count,
                      size_t chunkBytes, CopyHooks& hooks);

}  // namespace clipwerk::wave
