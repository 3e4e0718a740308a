// Arbitrary bytes as a file's content for the WAVE header reader. Beyond no crash and no hang:
// a header it accepts must be one that the jobs can rely on, and the verdict must not depend on
// anything but the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "wave/byte_source.h"
#include "wave/header_reader.h"

namespace {

using clipwerk::wave::HeaderPositions;
using clipwerk::wave::HeaderVerdict;
using clipwerk::wave::MemoryByteSource;
using clipwerk::wave::ReadWaveHeader;
using clipwerk::wave::WaveFormatInfo;

// Ends the process on a broken rule, since a plain return would let the run count as passed.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "header_fuzzer: %s\n", what);
        std::abort();
    }
}

// Copies the bytes because the offset need not be aligned for a 32-bit load. They are taken in the
// machine's own order, which fits WAVE's little-endian fields on a little-endian machine. The
// caller must make sure that offset + 4 lies within `bytes`.
uint32_t U32At(std::span<const uint8_t> bytes, uint64_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

struct Reading {
    HeaderVerdict verdict;
    // Zeroed, so that fields the reader leaves untouched in a rejected header still compare equal
    // between two readings.
    WaveFormatInfo info{};
    HeaderPositions positions;
    uint64_t position = 0;  // where the source stands afterwards
};

// Each call makes its own source and records, so nothing carries over from one reading to the
// next.
Reading Read(std::span<const uint8_t> bytes) {
    Reading reading;
    MemoryByteSource source(bytes);
    clipwerk::wave::ChunkLog chunks;
    reading.verdict = ReadWaveHeader(source, &reading.info, &reading.positions, &chunks);
    // A skip of 0 moves nothing and reports where the reader left the source.
    Require(source.Skip(0, &reading.position), "the source cannot tell its position");
    return reading;
}

void CheckAccepted(std::span<const uint8_t> bytes, const Reading& r) {
    const WaveFormatInfo& info = r.info;
    // The RIFF size leaves out the 8 bytes of the id and the size field: a file of 1044 bytes must
    // say 1036. Widening comes first, so that a size near 2^32 does not wrap in the sum.
    Require(bytes.size() == uint64_t{info.dwRiffSize} + 8, "accepted with a wrong RIFF size");
    Require(
        std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0,
        "accepted without RIFF/WAVE");
    Require(info.wFormatTag == 1 && info.wBitsPerSample == 16, "accepted a format not 16-bit PCM");
    Require(info.nChannels == 1 || info.nChannels == 2, "accepted a channel count not 1 or 2");
    Require(info.nBlockAlign == 2 || info.nBlockAlign == 4, "accepted a block align not 2 or 4");
    const HeaderPositions& p = r.positions;
    Require(p.riffSize == 4, "RIFF size position is not 4");
    // This and the next check must precede the two reads below: they keep the id from starting
    // before the file and the size field from ending after it. For a 44-byte header, the id is at
    // 36, the size at 40 and the audio at 44.
    Require(p.dataSize >= 4 && p.data == p.dataSize + 4, "data positions out of order");
    Require(p.data <= bytes.size(), "first audio byte beyond the file");
    Require(std::memcmp(bytes.data() + p.dataSize - 4, "data", 4) == 0,
            "the data size position does not follow a data id");
    // Only the field's value is compared; a size that reaches past the end of the file is not
    // refused here.
    Require(U32At(bytes, p.dataSize) == info.dwDataSize, "data size differs from its field");
    Require(r.position == p.data, "the source does not stand at the first audio byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const Reading first = Read(bytes);
    if (first.verdict.accepted()) {
        CheckAccepted(bytes, first);
    }
    // Rejected inputs are read twice as well, so a refusal and the partly filled record it leaves
    // must also be repeatable.
    const Reading again = Read(bytes);
    Require(
        again.verdict.fault == first.verdict.fault && again.verdict.detail == first.verdict.detail,
        "two readings of the same bytes differ");
    Require(std::memcmp(&again.info, &first.info, sizeof first.info) == 0,
            "two readings fill different records");
    return 0;
}
