/*
 * Reads a ds64 body into a Ds64 and builds one with an empty table, both in the same layout: three
 * 64-bit values at 0, 8 and 16, then a 32-bit entry count at 24.
 */
#include "wave/ds64.h"

#include <cstring>

#include "wave/le_bytes.h"

namespace clipwerk::wave {

Ds64Parse ParseDs64(std::span<const uint8_t> body, Ds64* ds64) {
    if (body.size() < kDs64BodySize) return Ds64Parse::kTooShort;
    ds64->riffSize = LoadU64(body, 0);
    ds64->dataSize = LoadU64(body, 8);
    ds64->sampleCount = LoadU64(body, 16);
    const uint64_t entries = LoadU32(body, 24);
    // The count is held against the room behind the fixed part before any entry is read: 52 bytes
    // leave (52 - 28) / 12 = 2 entries, so a count of 3 is refused.
    if (entries > (body.size() - kDs64BodySize) / kDs64TableEntry) return Ds64Parse::kTableTooLong;
    ds64->table.clear();
    for (uint64_t i = 0; i < entries; ++i) {
        const size_t at = kDs64BodySize + static_cast<size_t>(i) * kDs64TableEntry;
        Ds64::Entry entry{};
        std::memcpy(entry.id, body.data() + at, 4);
        entry.size = LoadU64(body, at + 4);
        ds64->table.push_back(entry);
    }
    return Ds64Parse::kOk;
}

std::vector<uint8_t> Ds64Body(uint64_t riffSize, uint64_t dataSize, uint64_t sampleCount) {
    std::vector<uint8_t> body;
    AppendLe(body, riffSize, 8);
    AppendLe(body, dataSize, 8);
    AppendLe(body, sampleCount, 8);
    AppendLe(body, 0, 4);
    return body;
}

}  // namespace clipwerk::wave
