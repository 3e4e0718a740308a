// The header fields of one input file, in the order and widths of a WAVE header that has a
// fact chunk between its fmt and data chunks, and the file positions the jobs seek and patch.
#pragma once

#include <cstdint>

namespace clipwerk::wave {

struct WaveFormatInfo {
    char szRiff[4];
    uint32_t dwRiffSize;
    char szWave[4];
    char szFmt[4];
    int32_t dwFmtSize;
    int16_t wFormatTag;
    int16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    int16_t nBlockAlign;
    int16_t wBitsPerSample;
    char szFact[4];
    uint32_t dwFactSize;
    uint32_t dwSampleLength;
    char szData[4];
    uint32_t dwDataSize;
};

struct HeaderPositions {
    uint32_t riffSize = 0;  // offset of the RIFF size field, always 4
    uint32_t dataSize = 0;  // offset of the data chunk's size field
    uint32_t data = 0;      // offset of the first audio byte
};

// Bytes of one sample frame: one sample of every channel.
inline uint32_t FrameBytes(const WaveFormatInfo& info) {
    const int32_t bytes = (info.wBitsPerSample / 8) * info.nChannels;
    return bytes > 0 ? static_cast<uint32_t>(bytes) : 0;
}

// The data chunk's bytes that make whole frames; the bytes of a trailing incomplete frame are
// no audio.
inline uint32_t WholeFrameBytes(const WaveFormatInfo& info) {
    const uint32_t frame = FrameBytes(info);
    return frame > 0 ? info.dwDataSize / frame * frame : 0;
}

}  // namespace clipwerk::wave
