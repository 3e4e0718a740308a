/*
 * Builds a PCM header from the format and audio size, deriving the other fields; arguments are not
 * validated, and oversized ones are truncated or wrap.
 */
#include "wave/canonical_header.h"

#include <bit>
#include <cstring>

namespace clipwerk::wave {

// RIFF integers are little-endian, so the struct's memory matches the file layout only on such a
// host.
static_assert(std::endian::native == std::endian::little);

CanonicalWaveHeader MakeCanonicalHeader(uint32_t samplesPerSec, int32_t bitsPerSample,
                                        int32_t channels, uint32_t dataSize) {
    // Unsigned arithmetic: the values wrap as 32-bit fields do, without overflow in between.
    const int32_t blockAlign = static_cast<int32_t>((static_cast<uint32_t>(bitsPerSample) *
                                                     static_cast<uint32_t>(channels))) /
                               8;
    CanonicalWaveHeader header{};
    std::memcpy(header.szRiff, "RIFF", 4);
    // The size excludes the 8 bytes of id and size field: 44 - 8 = 36, plus the audio.
    header.dwRiffSize = dataSize + 36;
    std::memcpy(header.szWave, "WAVE", 4);
    std::memcpy(header.szFmt, "fmt ", 4);
    header.dwFmtSize = 16;
    header.wFormatTag = 1;
    header.nChannels = static_cast<uint16_t>(channels);
    header.nSamplesPerSec = samplesPerSec;
    // For 16-bit stereo at 44100 Hz, blockAlign is 16 * 2 / 8 = 4, giving 176400.
    header.nAvgBytesPerSec = samplesPerSec * static_cast<uint32_t>(blockAlign);
    header.nBlockAlign = static_cast<uint16_t>(blockAlign);
    header.wBitsPerSample = static_cast<uint16_t>(bitsPerSample);
    std::memcpy(header.szData, "data", 4);
    header.dwDataSize = dataSize;
    return header;
}

}  // namespace clipwerk::wave
