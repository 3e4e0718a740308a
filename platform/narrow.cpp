/*
 * Both directions walk the input one code point at a time, decoding at the index and advancing by
 * the units consumed, but ToNarrow() gives up at the first unit it cannot carry while ToWide()
 * substitutes and goes on.
 */
#include "platform/narrow.h"

#include "clipwerk/bstr.h"
#include "text/utf8.h"

namespace clipwerk::platform {

bool ToNarrow(BSTR wide, std::string* out) {
    if (wide == nullptr) {
        return false;
    }
    const std::u16string_view units(reinterpret_cast<const char16_t*>(wide), SysStringLen(wide));
    std::string text;
    text.reserve(units.size());
    for (size_t i = 0; i < units.size();) {
        size_t length = 0;
        const char32_t point = text::DecodeUtf16(units, i, &length);
        // SysStringLen() counts past an embedded NUL, where a system call would end the name.
        if (point == 0 || text::IsSurrogate(point)) {
            return false;
        }
        text::AppendUtf8(text, point);
        i += length;
    }
    *out = std::move(text);
    return true;
}

std::u16string ToWide(std::string_view narrow) {
    std::u16string wide;
    wide.reserve(narrow.size());
    for (size_t i = 0; i < narrow.size();) {
        size_t length = 0;
        const char32_t point = text::DecodeUtf8(narrow, i, &length);
        // Length zero marks malformed bytes; advancing by it would loop forever.
        if (length == 0) {
            wide.push_back(u'\uFFFD');
            i += text::Utf8MalformedLength(narrow, i);
        } else {
            text::AppendUtf16(wide, point);
            i += length;
        }
    }
    return wide;
}

}  // namespace clipwerk::platform
