// The header of every file the second interface writes: RIFF while the file fits in 4 GiB,
// with a JUNK chunk that keeps room for a ds64 chunk, and RF64 once it does not. The format is
// written in the form it was read (plain or extensible), the chosen metadata chunks sit between
// fmt and data, so that finishing a file only patches sizes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "wave/audio_format.h"

namespace clipwerk::wave {

struct MetaChunk {
    char id[4] = {};
    std::vector<uint8_t> body;
};

struct WaveHeader {
    std::vector<uint8_t> bytes;  // the audio follows them
    uint64_t factCount = 0;      // offset of the fact chunk's sample count; 0 when none
    uint64_t dataSizeField = 0;  // offset of the data chunk's 32-bit size
    uint16_t blockAlign = 0;

    uint64_t dataOffset() const { return bytes.size(); }
};

// A write of `bytes` at `offset` of the file.
struct Patch {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
};

constexpr uint64_t kRoomOffset = 12;  // the JUNK or ds64 chunk, always the first

// Whether a file with this header and `dataSize` audio bytes is a plain RIFF file: its RIFF and
// data sizes stay below 0xFFFFFFFF, which RF64 keeps to say "look in ds64".
bool FitsInRiff(const WaveHeader& header, uint64_t dataSize);

// The header for `dataSize` audio bytes, in the form that size needs.
WaveHeader MakeWaveHeader(const AudioFormat& format, uint64_t dataSize,
                          std::span<const MetaChunk> chunks = {});

// The writes that set the sizes for `dataSize` audio bytes in a file that begins with
// `header`, in the form that size needs: turning the JUNK chunk into ds64 and RIFF into RF64
// when the file has outgrown 4 GiB (and back when it has not). The container's id comes last,
// so that a file is RF64 only once its ds64 chunk is there.
std::vector<Patch> SizePatches(const WaveHeader& header, uint64_t dataSize);

// The file's length: header, audio and the pad byte behind an odd data size.
uint64_t FileLength(const WaveHeader& header, uint64_t dataSize);

}  // namespace clipwerk::wave
