// WAVE files as bytes for the benchmarks: a 16-bit PCM header in one of a few layouts, followed
// by its audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace clipwerk::bench {

using Bytes = std::vector<uint8_t>;

struct PcmFormat {
    uint16_t channels;
    uint32_t sampleRate;

    uint16_t blockAlign() const { return static_cast<uint16_t>(channels * 2); }
    uint32_t byteRate() const { return sampleRate * blockAlign(); }
};

constexpr PcmFormat kStereo44k{2, 44100};
constexpr PcmFormat kMono22k{1, 22050};

// What lies between the fmt chunk and the data chunk.
enum class Layout {
    kCanonical,   // nothing: the 44-byte header
    kFact,        // a fact chunk
    kListChunk,   // one 4 KiB LIST chunk, as tagging tools write
    kManyChunks,  // 64 small unknown chunks, some of odd size with their pad
    kLongFmt,     // an 18-byte fmt body (cbSize), then a fact chunk
};

std::string LayoutName(Layout layout);
// A benchmark's name: `prefix`, the layout's name, `suffix`.
std::string NameWithLayout(std::string prefix, Layout layout, const char* suffix = "");

// A whole file: the header of `layout` and `audioBytes` bytes of a pattern that differs at
// every position.
Bytes MakeWave(Layout layout, const PcmFormat& format, uint32_t audioBytes);

}  // namespace clipwerk::bench
