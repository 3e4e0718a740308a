// The 44-byte header at the start of every file the component creates: RIFF, a 16-byte PCM fmt
// chunk and the data chunk's header, nothing between them.
#pragma once

#include <cstdint>

namespace clipwerk::wave {

constexpr uint32_t kCanonicalHeaderSize = 44;

#pragma pack(push, 1)
struct CanonicalWaveHeader {
    char szRiff[4];
    uint32_t dwRiffSize;
    char szWave[4];
    char szFmt[4];
    uint32_t dwFmtSize;
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    char szData[4];
    uint32_t dwDataSize;
};
#pragma pack(pop)
static_assert(sizeof(CanonicalWaveHeader) == kCanonicalHeaderSize);

// Fills the header for `dataSize` audio bytes. Block align and average bytes per second are
// computed from the format, never copied from an input.
CanonicalWaveHeader MakeCanonicalHeader(uint32_t samplesPerSec, int32_t bitsPerSample,
                                        int32_t channels, uint32_t dataSize);

}  // namespace clipwerk::wave
