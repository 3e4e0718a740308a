// Reads and validates a WAVE file's header: uncompressed 16-bit PCM, one or two channels, the
// fmt chunk first, then chunks walked up to the data chunk.
#pragma once

#include <cstdint>
#include <vector>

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

// Reads from the source's current position, which must be the file's start. `info` must come
// zero-filled: bytes a short read does not deliver in the fixed header stay zero. On success
// the source stands at the first audio byte. `chunks`, when given, receives every chunk met.
HeaderVerdict ReadWaveHeader(ByteSource& source, WaveFormatInfo* info, HeaderPositions* positions,
                             std::vector<ChunkSeen>* chunks = nullptr);

}  // namespace clipwerk::wave
