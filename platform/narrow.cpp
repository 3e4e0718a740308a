/*
 * Converts names between UTF-16 and UTF-8 by way of single code points, with different rules for
 * each direction. ToNarrow is strict: one bad unit rejects the whole string, and the output is
 * assigned only at the end. ToWide accepts any bytes and puts U+FFFD where a sequence does not
 * decode.
 */
#include "platform/narrow.h"

#include "clipwerk/bstr.h"

namespace clipwerk::platform {

namespace {

// Takes the shortest form that holds the code point: U+00E9 becomes C3 A9.
void AppendUtf8(char32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes one UTF-8 sequence at text[*i]; U+FFFD for anything malformed.
char32_t DecodeUtf8(std::string_view text, size_t* i) {
    const auto lead = static_cast<unsigned char>(text[(*i)++]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks a sequence is not consumed, so it is decoded afresh as the next
        // lead: E2 41 gives U+FFFD, then 'A'.
        if (*i >= text.size() || (static_cast<unsigned char>(text[*i]) & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(text[(*i)++]) & 0x3F);
    }
    // The smallest code point for each count of extra bytes; C0 80 decodes to 0, below 0x80, and
    // is refused as overlong.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0xFFFD;
    }
    return cp;
}

}  // namespace

bool ToNarrow(BSTR wide, std::string* out) {
    if (wide == nullptr) {
        return false;
    }
    const UINT length = SysStringLen(wide);
    std::string text;
    text.reserve(length);
    for (UINT i = 0; i < length; ++i) {
        const char16_t unit = wide[i];
        // A low surrogate met here has no high one before it, since a pair's low unit is consumed
        // below.
        if (unit == 0 || IsLow(unit)) {
            return false;
        }
        if (IsHigh(unit)) {
            if (i + 1 >= length || !IsLow(wide[i + 1])) {
                return false;
            }
            const char16_t low = wide[++i];
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            AppendUtf8(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00),
                       &text);
        } else {
            AppendUtf8(unit, &text);
        }
    }
    *out = std::move(text);
    return true;
}

std::u16string ToWide(std::string_view narrow) {
    std::u16string wide;
    // Enough for any input, as no sequence yields more units than the bytes it consumes: four
    // bytes give at most two.
    wide.reserve(narrow.size());
    size_t i = 0;
    while (i < narrow.size()) {
        const char32_t cp = DecodeUtf8(narrow, &i);
        if (cp >= 0x10000) {
            wide.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(cp));
        }
    }
    return wide;
}

}  // namespace clipwerk::platform
