#include "wave/audio_copy.h"

#include <memory>
#include <new>

#include "platform/last_error.h"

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

CopyResult CopyChunks(platform::File& source, platform::File& destination, uint32_t count,
                      size_t chunkBytes, CopyHooks& hooks) {
    // A chunk of no bytes would read nothing for ever.
    chunkBytes = chunkBytes > 0 ? chunkBytes : 1;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[chunkBytes]);
    if (buffer == nullptr) {
        return {CopyEnd::kNoMemory, 0};
    }
    uint32_t remaining = count;
    while (remaining > 0) {
        if (hooks.StopRequested()) {
            return {CopyEnd::kStopped, 0};
        }
        const size_t want = remaining < chunkBytes ? remaining : chunkBytes;
        size_t got = 0;
        if (!source.Read(buffer.get(), want, &got)) {
            return {CopyEnd::kReadFailed, platform::GetLastError()};
        }
        remaining -= static_cast<uint32_t>(got);
        if (got > 0) {
            if (!hooks.SpaceAllowsWrite()) {
                return {CopyEnd::kSpaceRefused, 0};
            }
            if (!destination.Write(buffer.get(), got)) {
                return {CopyEnd::kWriteFailed, platform::GetLastError()};
            }
            hooks.Written(static_cast<uint32_t>(got));
        }
        if (got < want) {
            return {CopyEnd::kEndOfSource, 0};
        }
    }
    return {hooks.StopRequested() ? CopyEnd::kStopped : CopyEnd::kDone, 0};
}

}  // namespace clipwerk::wave
