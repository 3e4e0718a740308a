// Where everything lies in any PCM WAVE file, RIFF, RF64 or BW64: the format, the audio's
// offset and size, and every other chunk, with 64-bit positions and sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wave/audio_format.h"
#include "wave/byte_source.h"

namespace clipwerk::wave {

enum class Container { kRiff, kRf64, kBw64 };

struct ChunkPlace {
    char id[4] = {};
    uint64_t offset = 0;  // of the chunk's id
    uint64_t size = 0;    // of its body, from the ds64 table where its own field defers to it

    bool Is(const char* name) const;
    uint64_t body() const { return offset + 8; }
};

struct WaveLayout {
    Container container = Container::kRiff;
    AudioFormat format;
    uint64_t fileSize = 0;
    uint64_t riffEnd = 0;  // the first byte behind the RIFF chunk
    ChunkPlace fmt;
    ChunkPlace data;                 // data.body() is the first audio byte
    uint64_t sampleCount = 0;        // the ds64 chunk's, in an RF64 or BW64 file
    std::vector<ChunkPlace> chunks;  // every chunk but fmt and data, in file order
    uint64_t trailingBytes = 0;      // behind the RIFF chunk: no audio, left where they are
    bool id3v1Behind = false;        // those bytes end in an ID3v1 tag

    // 0 for a layout that was refused before its format was known.
    uint64_t frames() const { return format.blockAlign == 0 ? 0 : data.size / format.blockAlign; }
    const ChunkPlace* Find(const char* id) const;
};

enum class LayoutFault {
    kNone,
    kReadFailed,     // detail: the error code
    kNotRiff,        // the file does not begin with RIFF, RF64 or BW64
    kNotWave,        // the RIFF form is not WAVE
    kNoDs64,         // an RF64 or BW64 file whose first chunk is not a whole ds64 chunk
    kDs64Table,      // the ds64 table runs past its chunk
    kNoTableSize,    // a chunk defers its size to a ds64 table that has none for it
    kChunkId,        // a chunk id is not four printable characters
    kTooManyChunks,  // detail: the limit
    kTruncated,      // the file ends inside a chunk or before the RIFF chunk's end
    kDataPastEnd,    // the data chunk claims more bytes than the file holds
    kChunkPastRiff,  // a chunk runs past the RIFF chunk's end
    kNoFmt,
    kNoData,
    kTwoFmt,
    kTwoData,
    kFmtTooLarge,  // detail: its size
    kFormat,       // the fmt chunk is refused: see `format`
};

struct LayoutVerdict {
    LayoutFault fault = LayoutFault::kNone;
    uint64_t offset = 0;  // of the chunk the fault was met at, where there is one
    uint64_t detail = 0;
    FormatVerdict format;

    bool accepted() const { return fault == LayoutFault::kNone; }
};

// Walks the whole RIFF chunk from the source's start (it must stand there). Reads only the
// headers of chunks, the fmt and ds64 bodies and a pad byte behind odd chunks.
LayoutVerdict ReadWaveLayout(ByteSource& source, WaveLayout* layout);

// One plain sentence: what is wrong and where.
std::string DescribeLayoutFault(const LayoutVerdict& verdict);

}  // namespace clipwerk::wave
