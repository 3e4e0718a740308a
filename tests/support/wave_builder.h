// Builds WAVE files byte by byte for the tests: a canonical file, or any layout of chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace clipwerk::test {

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& out, uint16_t value);
void PutU32(Bytes& out, uint32_t value);
uint32_t GetU32(const Bytes& bytes, size_t offset);
// Overwrites the 4-byte little-endian field at `offset` of a built file.
void SetU32(Bytes& bytes, size_t offset, uint32_t value);
uint16_t GetU16(const Bytes& bytes, size_t offset);

struct PcmFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint32_t avgBytesPerSec = 176400;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;

    static PcmFormat Stereo44k() { return {}; }
    static PcmFormat Mono(uint32_t rate) { return {1, 1, rate, rate * 2, 2, 16}; }
};

// Audio bytes that differ at every position, so that a misplaced byte shows.
Bytes PatternAudio(size_t bytes, uint32_t seed = 1);

// An ID3v1 tag as a tagger appends it behind a file's last chunk: "TAG", then its fields as
// blanks, 128 bytes in all.
Bytes Id3v1Tag();

// A chunk-by-chunk WAVE layout; Build() fills in the RIFF size unless told otherwise.
class WaveBuilder {
public:
    WaveBuilder& Fmt(const PcmFormat& format, uint32_t extraBytes = 0);
    WaveBuilder& Chunk(const std::string& id, const Bytes& body, bool pad = true);
    WaveBuilder& Fact(uint32_t sampleCount);
    WaveBuilder& Data(const Bytes& audio, bool pad = true);
    // A data chunk header that claims `declared` bytes, followed by `audio`.
    WaveBuilder& DataClaiming(uint32_t declared, const Bytes& audio);
    WaveBuilder& RiffSize(uint32_t size);
    WaveBuilder& Trailing(const Bytes& bytes);
    Bytes Build() const;

private:
    Bytes body_;  // everything after "WAVE"
    Bytes trailing_;
    bool riffSizeSet_ = false;
    uint32_t riffSize_ = 0;
};

// A canonical 44-byte-header file holding `audio`.
Bytes CanonicalWave(const PcmFormat& format, const Bytes& audio);

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);
uint64_t FileSize(const std::string& path);

}  // namespace clipwerk::test
