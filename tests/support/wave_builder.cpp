/*
 * Writes WAVE structures as little-endian bytes and moves whole files to and from disk.
 * WaveBuilder appends chunks to body_ in call order, and Build() puts the 12-byte container header
 * in front and the trailing bytes behind. The free functions ending in Body return chunk contents
 * without a header, ready to be passed to Chunk(). Values are written as given, so contradictory
 * or damaged layouts can be built too.
 */
#include "tests/support/wave_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace clipwerk::test {

// Low byte first: 0x1234 becomes 34 12.
void PutU16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// The field must already exist: at() throws std::out_of_range past the end, after the bytes before
// it have been changed.
void SetU32(Bytes& bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t GetU32(const Bytes& bytes, size_t offset) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t{bytes.at(offset)} | uint32_t{bytes.at(offset + 1)} << 8 |
           uint32_t{bytes.at(offset + 2)} << 16 | uint32_t{bytes.at(offset + 3)} << 24;
}

uint16_t GetU16(const Bytes& bytes, size_t offset) {
    return static_cast<uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

Bytes PatternAudio(size_t bytes, uint32_t seed) {
    Bytes audio(bytes);
    // The multiplier is odd, so different seeds start from different states. The same seed repeats
    // its bytes, and a shorter run is the beginning of a longer one.
    uint32_t state = seed * 2654435761u + 12345;
    for (size_t i = 0; i < bytes; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat soon: the lowest
        // byte comes round every 256 steps.
        audio[i] = static_cast<uint8_t>(state >> 24);
    }
    return audio;
}

// Made at its full length: growing a three-byte vector draws a false -Warray-bounds from GCC 12.
Bytes Id3v1Tag() {
    Bytes tag(128, ' ');
    std::copy_n("TAG", 3, tag.begin());
    return tag;
}

namespace {
// Writes exactly four bytes: a shorter id is filled with blanks, a longer one is cut.
void PutId(Bytes& out, const std::string& id) {
    for (size_t i = 0; i < 4; ++i) {
        out.push_back(i < id.size() ? static_cast<uint8_t>(id[i]) : ' ');
    }
}
}  // namespace

WaveBuilder& WaveBuilder::Fmt(const PcmFormat& format, uint32_t extraBytes) {
    PutId(body_, "fmt ");
    PutU32(body_, 16 + extraBytes);
    PutU16(body_, format.formatTag);
    PutU16(body_, format.channels);
    PutU32(body_, format.sampleRate);
    PutU32(body_, format.avgBytesPerSec);
    PutU16(body_, format.blockAlign);
    PutU16(body_, format.bitsPerSample);
    // The extra bytes are zeros and are counted in the chunk size. An odd number of them gets no
    // pad byte.
    body_.insert(body_.end(), extraBytes, 0);
    return *this;
}

WaveBuilder& WaveBuilder::Chunk(const std::string& id, const Bytes& body, bool pad) {
    PutId(body_, id);
    // The size leaves out the pad byte: a 3-byte body declares 3 but takes 8 + 3 + 1 = 12 bytes.
    // Without `pad`, whatever follows starts at an odd offset.
    PutU32(body_, static_cast<uint32_t>(body.size()));
    body_.insert(body_.end(), body.begin(), body.end());
    if (pad && body.size() % 2 == 1) {
        body_.push_back(0);
    }
    return *this;
}

WaveBuilder& WaveBuilder::Fact(uint32_t sampleCount) {
    Bytes count;
    PutU32(count, sampleCount);
    return Chunk("fact", count);
}

WaveBuilder& WaveBuilder::Data(const Bytes& audio, bool pad) { return Chunk("data", audio, pad); }

WaveBuilder& WaveBuilder::DataClaiming(uint32_t declared, const Bytes& audio) {
    PutId(body_, "data");
    PutU32(body_, declared);
    // The audio goes in as it is, with no pad byte, whatever `declared` says.
    body_.insert(body_.end(), audio.begin(), audio.end());
    return *this;
}

WaveBuilder& WaveBuilder::RiffSize(uint32_t size) {
    // A flag of its own, because 0 is also a size that a test may force.
    riffSizeSet_ = true;
    riffSize_ = size;
    return *this;
}

WaveBuilder& WaveBuilder::Container(const std::string& id) {
    container_ = id;
    return *this;
}

WaveBuilder& WaveBuilder::Trailing(const Bytes& bytes) {
    // Repeated calls add up. These bytes stay outside the computed RIFF size.
    trailing_.insert(trailing_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes WaveBuilder::Build() const {
    Bytes out;
    PutId(out, container_);
    // The 4 is the "WAVE" id. With a plain fmt chunk (24 bytes) and 8 bytes of audio (16 with the
    // header) the size is 4 + 40 = 44.
    PutU32(out, riffSizeSet_ ? riffSize_ : static_cast<uint32_t>(4 + body_.size()));
    PutId(out, "WAVE");
    out.insert(out.end(), body_.begin(), body_.end());
    out.insert(out.end(), trailing_.begin(), trailing_.end());
    return out;
}

namespace {
void PutU64(Bytes& out, uint64_t value) {
    PutU32(out, static_cast<uint32_t>(value));
    PutU32(out, static_cast<uint32_t>(value >> 32));
}
}  // namespace

Bytes ExtensibleFmtBody(const PcmFormat& format, uint16_t validBits, uint32_t channelMask,
                        uint16_t subTag) {
    Bytes body;
    PutU16(body, 0xFFFE);
    PutU16(body, format.channels);
    PutU32(body, format.sampleRate);
    PutU32(body, format.avgBytesPerSec);
    PutU16(body, format.blockAlign);
    PutU16(body, format.bitsPerSample);
    // The extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of GUID.
    PutU16(body, 22);
    PutU16(body, validBits);
    PutU32(body, channelMask);
    // `subTag` fills the GUID's first four bytes; the loop below adds the other twelve.
    PutU32(body, subTag);
    for (uint8_t byte : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
        body.push_back(byte);
    }
    return body;
}

Bytes Ds64Body(uint64_t riffSize, uint64_t dataSize, uint64_t sampleCount,
               const std::vector<std::pair<std::string, uint64_t>>& table) {
    Bytes body;
    PutU64(body, riffSize);
    PutU64(body, dataSize);
    PutU64(body, sampleCount);
    // The entry count closes the fixed 28 bytes; each entry then takes 12, a 4-byte id and an
    // 8-byte size.
    PutU32(body, static_cast<uint32_t>(table.size()));
    for (const auto& [id, size] : table) {
        PutId(body, id);
        PutU64(body, size);
    }
    return body;
}

Bytes BextBody(uint64_t timeReference, const std::string& description) {
    Bytes body(602, 0);
    // Text beyond 256 bytes is cut, so it can't run into the fields behind it; shorter text keeps
    // zeros after it.
    std::copy_n(description.begin(), std::min<size_t>(description.size(), 256), body.begin());
    for (size_t i = 0; i < 8; ++i) {
        body[338 + i] = static_cast<uint8_t>(timeReference >> (8 * i));
    }
    body[346] = 1;  // version
    return body;
}

Bytes CueBody(const std::vector<std::pair<uint32_t, uint32_t>>& points) {
    Bytes body;
    // The count, then 24 bytes a point: two points make 52 bytes.
    PutU32(body, static_cast<uint32_t>(points.size()));
    for (const auto& [id, frame] : points) {
        PutU32(body, id);
        PutU32(body, frame);
        PutId(body, "data");
        PutU32(body, 0);
        PutU32(body, 0);
        PutU32(body, frame);
    }
    return body;
}

Bytes ListBody(const std::string& form,
               const std::vector<std::pair<std::string, std::string>>& items,
               const std::vector<uint32_t>& cueIds) {
    Bytes body;
    PutId(body, form);
    for (size_t i = 0; i < items.size(); ++i) {
        Bytes entry;
        // Cue ids pair with items by index; an item past the end of `cueIds` is written without
        // one.
        if (i < cueIds.size()) {
            PutU32(entry, cueIds[i]);
        }
        for (char c : items[i].second) {
            entry.push_back(static_cast<uint8_t>(c));
        }
        entry.push_back(0);
        PutId(body, items[i].first);
        // The size counts the cue id and the NUL but not the pad: "ab" without an id declares 3
        // and takes 4.
        PutU32(body, static_cast<uint32_t>(entry.size()));
        body.insert(body.end(), entry.begin(), entry.end());
        if (entry.size() % 2 == 1) {
            body.push_back(0);
        }
    }
    return body;
}

Bytes CanonicalWave(const PcmFormat& format, const Bytes& audio) {
    // No pad byte, so a file with odd audio ends on its last audio byte.
    return WaveBuilder().Fmt(format).Data(audio, false).Build();
}

namespace {
// UTF-8 names on every system.
std::filesystem::path Native(const std::string& path) {
    // A path made from a u8string is read as UTF-8, where a plain string would be taken in the
    // system's narrow encoding.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}
}  // namespace

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // One check covers a failed open as well, since writing to a stream that did not open leaves
    // it failed.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(Native(path), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // The buffer iterators take raw bytes, where formatted reading would skip white space. An
    // empty file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    std::error_code error;
    // With the error code, a failing query answers false and does not throw.
    return std::filesystem::exists(Native(path), error);
}

uint64_t FileSize(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(Native(path), error);
    // A missing file and an empty one both give 0; FileExists() tells them apart.
    return error ? 0 : static_cast<uint64_t>(size);
}

}  // namespace clipwerk::test
