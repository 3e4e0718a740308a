// The chunked copy of audio bytes between two open files. Before every chunk the caller is
// asked whether to stop, and before writing it whether the free space allows it; no byte is
// written after either said no. The bytes move in batches of whole chunks (about 1 MiB): a
// batch is read, the questions are asked for every chunk that begins in it, and only then is
// it written, all at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"
#include "wave/wave_format.h"

namespace clipwerk::platform {
class TransferBuffer;
}  // namespace clipwerk::platform

namespace clipwerk::wave {

class CopyHooks {
public:
    virtual ~CopyHooks() = default;
    // Asked before each chunk and once more after the last.
    virtual bool StopRequested() = 0;
    // Asked for each chunk after its batch was read, before the batch is written; false ends
    // the copy.
    virtual bool SpaceAllowsWrite() = 0;
    // Told after each batch has been written completely.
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

// The largest batch. Below 1 MiB less a page, so that the pipe carrying it stays within the
// size that the system grants any user.
constexpr size_t kBatchLimit = 960 * 1024;

// About one second of audio per chunk, whatever the header claims: an average byte rate of 0
// or beyond two seconds of audio falls back to block align × rate, and that to 64 KiB.
size_t ChunkBytesFor(const WaveFormatInfo& format);
// The room a buffer needs for the batches of a copy in such chunks, at most `limit`.
size_t BatchBytes(size_t chunkBytes, size_t limit = kBatchLimit);

struct CopyOptions {
    // The largest batch; it holds as many whole chunks as fit, or part of one larger chunk.
    size_t batchLimit = kBatchLimit;
    // Carries the bytes through memory instead of a kernel pipe.
    bool throughMemory = false;
    // For a destination that is flushed afterwards: its data starts going to storage after
    // every batch, while the copy goes on.
    bool startWriteBack = false;
};

// Copies `count` bytes from the source's position to the destination's position.
CopyResult CopyChunks(platform::File& source, platform::File& destination, uint32_t count,
                      size_t chunkBytes, CopyHooks& hooks, const CopyOptions& options = {});

// The same through a buffer the caller keeps open across copies (a job's, for all its
// outputs), in batches of at most its capacity; the options' batchLimit and throughMemory are
// the buffer's. A buffer without room fails the copy as kNoMemory.
CopyResult CopyChunks(platform::File& source, platform::File& destination, uint32_t count,
                      size_t chunkBytes, CopyHooks& hooks, platform::TransferBuffer& buffer,
                      const CopyOptions& options = {});

}  // namespace clipwerk::wave
