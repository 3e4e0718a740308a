// The ds64 chunk of RF64 and BW64 files: the 64-bit sizes of the RIFF chunk and the data
// chunk, the sample count, and a table of 64-bit sizes for other chunks whose own size field
// says 0xFFFFFFFF.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace clipwerk::wave {

constexpr uint32_t kDeferredSize = 0xFFFFFFFFu;  // a 32-bit size that defers to ds64
constexpr size_t kDs64BodySize = 28;             // the three sizes and an empty table's length
constexpr size_t kDs64TableEntry = 12;

struct Ds64 {
    struct Entry {
        char id[4];
        uint64_t size;
    };
    uint64_t riffSize = 0;
    uint64_t dataSize = 0;
    uint64_t sampleCount = 0;
    std::vector<Entry> table;
};

enum class Ds64Parse { kOk, kTooShort, kTableTooLong };

Ds64Parse ParseDs64(std::span<const uint8_t> body, Ds64* ds64);

// The body with an empty table, as every file this library writes has it.
std::vector<uint8_t> Ds64Body(uint64_t riffSize, uint64_t dataSize, uint64_t sampleCount);

}  // namespace clipwerk::wave
