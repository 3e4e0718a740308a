/*
 * Rewrites outside text for display, one UTF-8 character at a time. Shown asks Utf8CharLength for
 * the length at each position, decodes the character and either copies its bytes or writes an
 * escape in their place. Excerpt first picks a cut between characters in the raw text and then
 * passes the start through Shown.
 */
#include "cli/text/shown.h"

#include <cstdio>

#include "cli/text/utf8.h"

namespace clipwerk::cli {

namespace {

// `length` must be the 1 to 4 that Utf8CharLength gave for this position: it indexes the mask
// table and bounds the reads. The bytes C2 85 give 0x02, then 0x02 << 6 | 0x05 = 0x85.
char32_t CodePoint(std::string_view text, size_t at, size_t length) {
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = static_cast<unsigned char>(text[at]) & kLeadMask[length];
    for (size_t i = 1; i < length; ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return value;
}

// Characters that steer a terminal or a line rather than show something.
bool Steers(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void AppendEscaped(std::string& out, char32_t c, bool byte) {
    if (c == '\t' || c == '\n' || c == '\r') {
        out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
        return;
    }
    char code[12];
    std::snprintf(code, sizeof code, byte ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
    out += code;
}

}  // namespace

std::string Shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8CharLength(text, at);
        // Only one byte is escaped here, so reading resumes at the very next byte and a valid
        // character after a bad byte is kept.
        if (length == 0) {
            AppendEscaped(out, static_cast<unsigned char>(text[at]), true);
            ++at;
            continue;
        }
        const char32_t c = CodePoint(text, at, length);
        if (Steers(c)) {
            AppendEscaped(out, c, c < 0x80);
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

// The bound counts raw bytes, before escaping, so the result can be longer. The last character is
// taken whole: with a bound of 64, a four-byte character at 63 moves the cut to 67.
std::string Excerpt(std::string_view text, size_t bound) {
    size_t end = 0;
    while (end < text.size() && end < bound) {
        const size_t length = Utf8CharLength(text, end);
        end += length == 0 ? 1 : length;
    }
    return Shown(text.substr(0, end)) + (end < text.size() ? "..." : "");
}

}  // namespace clipwerk::cli
