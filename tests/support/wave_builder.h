// Builds WAVE files byte by byte for the tests: a canonical file, or any layout of chunks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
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
    // Block align and byte rate as they follow from the rest.
    static PcmFormat Of(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
        const auto align = static_cast<uint16_t>(channels * (bits / 8));
        return {tag, channels, rate, rate * align, align, bits};
    }
};

// A WAVE_FORMAT_EXTENSIBLE fmt body for `format` (its tag ignored) with these additions; the
// subformat GUID names `subTag` (1 PCM, 3 float).
Bytes ExtensibleFmtBody(const PcmFormat& format, uint16_t validBits, uint32_t channelMask,
                        uint16_t subTag);
// A ds64 body: RIFF size, data size, sample count, and a table of (id, size) entries.
Bytes Ds64Body(uint64_t riffSize, uint64_t dataSize, uint64_t sampleCount,
               const std::vector<std::pair<std::string, uint64_t>>& table = {});
// A bext body of the version-1 layout (602 bytes) with this time reference.
Bytes BextBody(uint64_t timeReference, const std::string& description = "take 1");
// A cue body: (id, frame) points, position = sample offset = frame.
Bytes CueBody(const std::vector<std::pair<uint32_t, uint32_t>>& points);
// A LIST body of form `form` ("INFO", "adtl") with (id, text) subchunks, each text ending in a
// NUL; for "adtl" the text follows the cue id of its entry.
Bytes ListBody(const std::string& form,
               const std::vector<std::pair<std::string, std::string>>& items,
               const std::vector<uint32_t>& cueIds = {});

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
    // "RF64" or "BW64" in place of "RIFF".
    WaveBuilder& Container(const std::string& id);
    WaveBuilder& Trailing(const Bytes& bytes);
    Bytes Build() const;

private:
    Bytes body_;  // everything after "WAVE"
    Bytes trailing_;
    std::string container_ = "RIFF";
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
