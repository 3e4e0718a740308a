#include "wave/audio_copy.h"

#include "platform/last_error.h"
#include "platform/transfer_buffer.h"

namespace clipwerk::wave {

namespace {
constexpr uint64_t kFallbackChunk = 64 * 1024;
constexpr uint64_t kMaxChunk = 4 * 1024 * 1024;
}  // namespace

size_t ChunkBytesFor(const WaveFormatInfo& format) {
    const uint64_t blockAlign = format.nBlockAlign > 0 ? uint64_t(format.nBlockAlign) : 1;
    const uint64_t second = blockAlign * format.nSamplesPerSec;
    uint64_t chunk = format.nAvgBytesPerSec;
    if (chunk == 0 || chunk > 2 * second) {
        chunk = second;
    }
    if (chunk == 0) {
        chunk = kFallbackChunk;
    }
    return static_cast<size_t>(chunk < kMaxChunk ? chunk : kMaxChunk);
}

size_t BatchBytes(size_t chunkBytes, size_t limit) {
    chunkBytes = chunkBytes > 0 ? chunkBytes : 1;
    limit = limit > 0 ? limit : 1;
    return chunkBytes <= limit ? limit / chunkBytes * chunkBytes : limit;
}

namespace {

// Asks the hooks for every chunk that begins in [begin, end): whether to stop (unless that
// was asked already for a chunk at `begin`), then whether the space allows it.
CopyEnd CheckChunks(uint64_t begin, uint64_t end, size_t chunkBytes, bool stopAsked,
                    CopyHooks& hooks) {
    const uint64_t first = (begin + chunkBytes - 1) / chunkBytes * chunkBytes;
    for (uint64_t at = first; at < end; at += chunkBytes) {
        if (!(stopAsked && at == begin) && hooks.StopRequested()) {
            return CopyEnd::kStopped;
        }
        if (!hooks.SpaceAllowsWrite()) {
            return CopyEnd::kSpaceRefused;
        }
    }
    return CopyEnd::kDone;
}

}  // namespace

CopyResult CopyChunks(platform::File& source, platform::File& destination, uint32_t count,
                      size_t chunkBytes, CopyHooks& hooks, const CopyOptions& options) {
    platform::TransferBuffer buffer;
    if (!buffer.Open(BatchBytes(chunkBytes, options.batchLimit), options.throughMemory)) {
        return {CopyEnd::kNoMemory, 0};
    }
    return CopyChunks(source, destination, count, chunkBytes, hooks, buffer, options);
}

CopyResult CopyChunks(platform::File& source, platform::File& destination, uint32_t count,
                      size_t chunkBytes, CopyHooks& hooks, platform::TransferBuffer& buffer,
                      const CopyOptions& options) {
    // A chunk of no bytes would read nothing for ever.
    chunkBytes = chunkBytes > 0 ? chunkBytes : 1;
    // An earlier copy that ended between a read and its write left that batch behind.
    buffer.Discard();
    if (buffer.Capacity() == 0) {
        return {CopyEnd::kNoMemory, 0};
    }
    const size_t batch = BatchBytes(chunkBytes, buffer.Capacity());
    uint64_t done = 0;
    while (done < count) {
        // The question comes before the read, so that a stop at a chunk reads nothing more.
        const bool atChunk = done % chunkBytes == 0;
        if (atChunk && hooks.StopRequested()) {
            return {CopyEnd::kStopped, 0};
        }
        const uint64_t left = count - done;
        const size_t want = left < batch ? size_t(left) : batch;
        size_t got = 0;
        bool atEnd = false;
        if (!buffer.Fill(source, want, &got, &atEnd)) {
            return {CopyEnd::kReadFailed, platform::GetLastError()};
        }
        // A batch that a check refused is dropped with the buffer, unwritten.
        const CopyEnd checked = CheckChunks(done, done + got, chunkBytes, atChunk, hooks);
        if (checked != CopyEnd::kDone) {
            return {checked, 0};
        }
        if (got > 0) {
            if (!buffer.Drain(destination)) {
                return {CopyEnd::kWriteFailed, platform::GetLastError()};
            }
            // A refused hint only leaves more for the flush to do.
            if (options.startWriteBack) {
                destination.StartWriteBack();
            }
            hooks.Written(static_cast<uint32_t>(got));
            done += got;
        }
        if (atEnd) {
            return {CopyEnd::kEndOfSource, 0};
        }
    }
    return {hooks.StopRequested() ? CopyEnd::kStopped : CopyEnd::kDone, 0};
}

}  // namespace clipwerk::wave
