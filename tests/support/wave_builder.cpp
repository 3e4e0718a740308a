#include "tests/support/wave_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace clipwerk::test {

void PutU16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void SetU32(Bytes& bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t GetU32(const Bytes& bytes, size_t offset) {
    return uint32_t{bytes.at(offset)} | uint32_t{bytes.at(offset + 1)} << 8 |
           uint32_t{bytes.at(offset + 2)} << 16 | uint32_t{bytes.at(offset + 3)} << 24;
}

uint16_t GetU16(const Bytes& bytes, size_t offset) {
    return static_cast<uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

Bytes PatternAudio(size_t bytes, uint32_t seed) {
    Bytes audio(bytes);
    uint32_t state = seed * 2654435761u + 12345;
    for (size_t i = 0; i < bytes; ++i) {
        state = state * 1664525u + 1013904223u;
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
    body_.insert(body_.end(), extraBytes, 0);
    return *this;
}

WaveBuilder& WaveBuilder::Chunk(const std::string& id, const Bytes& body, bool pad) {
    PutId(body_, id);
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
    body_.insert(body_.end(), audio.begin(), audio.end());
    return *this;
}

WaveBuilder& WaveBuilder::RiffSize(uint32_t size) {
    riffSizeSet_ = true;
    riffSize_ = size;
    return *this;
}

WaveBuilder& WaveBuilder::Trailing(const Bytes& bytes) {
    trailing_.insert(trailing_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes WaveBuilder::Build() const {
    Bytes out;
    PutId(out, "RIFF");
    PutU32(out, riffSizeSet_ ? riffSize_ : static_cast<uint32_t>(4 + body_.size()));
    PutId(out, "WAVE");
    out.insert(out.end(), body_.begin(), body_.end());
    out.insert(out.end(), trailing_.begin(), trailing_.end());
    return out;
}

Bytes CanonicalWave(const PcmFormat& format, const Bytes& audio) {
    return WaveBuilder().Fmt(format).Data(audio, false).Build();
}

namespace {
// UTF-8 names on every system.
std::filesystem::path Native(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}
}  // namespace

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(Native(path), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(Native(path), error);
}

uint64_t FileSize(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(Native(path), error);
    return error ? 0 : static_cast<uint64_t>(size);
}

}  // namespace clipwerk::test
