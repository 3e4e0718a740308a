/*
 * Converts between code points and UTF-8 or UTF-16 without shared state, each call seeing just its
 * arguments. DecodeUtf8 holds the UTF-8 rules, and Utf8CharLength and IsValidUtf8 rest on it, so
 * the three agree on what is valid. A length of 0 covers both malformed bytes and a position past
 * the end, so a loop over the text must handle it before advancing. The UTF-16 decoder instead
 * reports a length of at least 1 and passes lone surrogates through.
 */
#include "text/utf8.h"

namespace clipwerk::text {

char32_t DecodeUtf8(std::string_view text, size_t at, size_t* length) {
    *length = 0;
    if (at >= text.size()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        *length = 1;
        return lead;
    }
    size_t size = 0;
    char32_t value = 0;
    // C0 and C1 could begin only overlong pairs; refusing them here is why the overlong test below
    // skips size 2.
    if (lead >= 0xC2 && lead < 0xE0) {
        size = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        size = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        size = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // Since at < text.size() holds here, the subtraction cannot wrap.
    if (text.size() - at < size) {
        return 0;
    }
    for (size_t i = 1; i < size; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // E0 80 AF, for example, decodes to 0x2F, which fits in one byte, so it is refused. A lead of
    // F4 can still reach 0x13FFFF, hence the upper limit below.
    const bool overlong = (size == 3 && value < 0x800) || (size == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value < 0xE000;
    if (overlong || surrogate || value > 0x10FFFF) {
        return 0;
    }
    *length = size;
    return value;
}

size_t Utf8CharLength(std::string_view text, size_t at) {
    size_t length = 0;
    DecodeUtf8(text, at, &length);
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8CharLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// Surrogates are not filtered: one would become three bytes that DecodeUtf8 refuses.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

size_t Utf8MalformedLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t announced = (lead & 0xE0) == 0xC0   ? 1
                             : (lead & 0xF0) == 0xE0 ? 2
                             : (lead & 0xF8) == 0xF0 ? 3
                                                     : 0;
    // E2 82 41 gives 2, because 41 is no continuation byte; a stray 82 announces nothing and gives
    // 1.
    size_t length = 1;
    while (length <= announced && at + length < text.size() &&
           (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

char32_t DecodeUtf16(std::u16string_view text, size_t at, size_t* length) {
    const char32_t unit = text[at];
    *length = 1;
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size()) {
        const char32_t low = text[at + 1];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            *length = 2;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
        return;
    }
    // Leaves at most 20 bits, ten for each half of the pair.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

}  // namespace clipwerk::text
