// Reads and validates a WAVE file's header: uncompressed 16-bit PCM, one or two channels, the
// fmt chunk first, then chunks walked up to the data chunk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "wave/byte_source.h"
#include "wave/wave_format.h"

namespace clipwerk::wave {

enum class HeaderFault {
    kNone,
    kReadFailed,  // detail: error code
    kNotRiff,
    kFileSize,  // the file is not RIFF size + 8 bytes long
    kNotWave,
    kNotFmt,         // the first chunk is not "fmt "
    kFormatTag,      // detail: the tag
    kChannels,       // detail: the channel count
    kBlockAlign,     // detail: the block align
    kBitsPerSample,  // detail: the bits per sample
    kSeekFailed,     // detail: error code
    kNoData,         // the file ends before a data chunk
    kChunkTooLarge,  // a chunk declares 2^31 bytes or more; detail: the size
};

struct HeaderVerdict {
    HeaderFault fault = HeaderFault::kNone;
    int32_t detail = 0;

    bool accepted() const { return fault == HeaderFault::kNone; }
};

struct ChunkSeen {
    char id[4];
    uint64_t offset;  // of the chunk's id
    uint32_t size;    // as declared
};

// The chunks a walk met, in a fixed room whatever their number: the first kKept of them, the
// count of all, and the last one, which tells where a walk that found no data chunk ended.
class ChunkLog {
public:
    static constexpr size_t kKept = 32;

    void Add(const ChunkSeen& chunk);
    std::span<const ChunkSeen> kept() const { return {first_.data(), kept_}; }
    uint64_t count() const { return count_; }
    // Null before the first chunk.
    const ChunkSeen* last() const { return count_ == 0 ? nullptr : &last_; }

private:
    std::array<ChunkSeen, kKept> first_{};
    size_t kept_ = 0;
    uint64_t count_ = 0;
    ChunkSeen last_{};
};

// Reads from the source's current position, which must be the file's start. `info` must come
// zero-filled: bytes a short read does not deliver in the fixed header stay zero. On success
// the source stands at the first audio byte. `chunks`, when given, logs the chunks met.
HeaderVerdict ReadWaveHeader(ByteSource& source, WaveFormatInfo* info, HeaderPositions* positions,
                             ChunkLog* chunks = nullptr);

}  // namespace clipwerk::wave
