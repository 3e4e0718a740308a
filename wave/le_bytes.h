// Little-endian fields in byte spans, whatever the host's order and alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace clipwerk::wave {

inline uint16_t LoadU16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline uint32_t LoadU32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

inline uint64_t LoadU64(std::span<const uint8_t> bytes, size_t at) {
    return uint64_t{LoadU32(bytes, at)} | uint64_t{LoadU32(bytes, at + 4)} << 32;
}

inline void StoreLe(std::span<uint8_t> bytes, size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline void AppendLe(std::vector<uint8_t>& out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Byte by byte: inserting a range into an empty vector draws a false -Wstringop-overflow
// from GCC 12.
inline void AppendId(std::vector<uint8_t>& out, const char* id) {
    for (size_t i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(id[i]));
    }
}

inline bool IdIs(std::span<const uint8_t> bytes, size_t at, const char* id) {
    return std::memcmp(bytes.data() + at, id, 4) == 0;
}

}  // namespace clipwerk::wave
