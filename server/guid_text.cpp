/*
 * Converts a GUID to its braced text and back. Parsing moves one position through the text: the
 * helpers advance it as they read, and the first mismatch ends the parse. They index without
 * bounds checks, so the length test at the start of GuidFromString must come before them.
 */
#include "server/guid_text.h"

#include <cstdio>

namespace clipwerk::server {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Reads `digits` hex digits at text[*at] into *value.
bool ReadHex(const std::string& text, size_t* at, int digits, uint32_t* value) {
    *value = 0;
    // Each digit shifts the value by four bits: "1F" gives 1, then 1 * 16 + 15 = 31. Eight digits
    // just fill the 32 bits.
    for (int i = 0; i < digits; ++i, ++*at) {
        const int digit = HexDigit(text[*at]);
        if (digit < 0) {
            return false;
        }
        *value = (*value << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

bool Expect(const std::string& text, size_t* at, char c) { return text[(*at)++] == c; }

}  // namespace

std::string GuidToString(const GUID& guid) {
    // The text takes 38 characters and a NUL, so 39 of the 40 are used.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

std::optional<GUID> GuidFromString(const std::string& text) {
    // Two braces, four hyphens and 32 hex digits make 38.
    if (text.size() != 38) {
        return std::nullopt;
    }
    GUID guid{};
    size_t at = 0;
    uint32_t part = 0;
    if (!Expect(text, &at, '{') || !ReadHex(text, &at, 8, &part) || !Expect(text, &at, '-')) {
        return std::nullopt;
    }
    guid.Data1 = part;
    if (!ReadHex(text, &at, 4, &part) || !Expect(text, &at, '-')) {
        return std::nullopt;
    }
    // Four hex digits give at most 0xFFFF, so the cast loses nothing.
    guid.Data2 = static_cast<uint16_t>(part);
    if (!ReadHex(text, &at, 4, &part) || !Expect(text, &at, '-')) {
        return std::nullopt;
    }
    guid.Data3 = static_cast<uint16_t>(part);
    for (int i = 0; i < 8; ++i) {
        // The last hyphen falls inside Data4, after its second byte, as in "9A7B-1C2D3E4F5A61".
        if (i == 2 && !Expect(text, &at, '-')) {
            return std::nullopt;
        }
        if (!ReadHex(text, &at, 2, &part)) {
            return std::nullopt;
        }
        guid.Data4[i] = static_cast<uint8_t>(part);
    }
    if (!Expect(text, &at, '}')) {
        return std::nullopt;
    }
    return guid;
}

}  // namespace clipwerk::server
