#include "cli/system/wide.h"

#include "cli/text/utf8.h"

namespace clipwerk::cli {

std::optional<std::u16string> Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t length = 0;
        char32_t point = DecodeUtf8(text, i, &length);
        if (length == 0 || point == 0) {
            return std::nullopt;
        }
        i += length;
        if (point < 0x10000) {
            out.push_back(static_cast<char16_t>(point));
        } else {
            point -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        }
    }
    return out;
}

std::string Utf16ToUtf8(const OLECHAR* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        char32_t point = static_cast<char16_t>(text[i]);
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < length &&
            static_cast<char16_t>(text[i + 1]) >= 0xDC00 &&
            static_cast<char16_t>(text[i + 1]) <= 0xDFFF) {
            point =
                0x10000 + ((point - 0xD800) << 10) + (static_cast<char16_t>(text[++i]) - 0xDC00);
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            point = 0xFFFD;
        }
        AppendUtf8(out, point);
    }
    return out;
}

WideName::WideName(const std::u16string& text)
    : value_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                               static_cast<UINT>(text.size()))) {}

WideName::~WideName() { SysFreeString(value_); }

bool WideNames::Assign(const std::vector<std::string>& names) {
    owned_.clear();
    pointers_.clear();
    owned_.reserve(names.size());
    for (const std::string& name : names) {
        const auto wide = Utf8ToUtf16(name);
        if (!wide) {
            return false;
        }
        owned_.emplace_back(*wide);
        if (owned_.back().get() == nullptr) {
            return false;
        }
        pointers_.push_back(owned_.back().get());
    }
    return true;
}

}  // namespace clipwerk::cli
