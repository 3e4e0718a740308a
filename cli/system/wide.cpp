/*
 * Converts names between the command's UTF-8 and the wide strings of OLE calls, strictly on the
 * way in and leniently on the way out. WideNames keeps the allocated strings and a parallel list
 * of borrowed pointers, which hold until the next Assign.
 */
#include "cli/system/wide.h"

#include "text/utf8.h"

namespace clipwerk::cli {

std::optional<std::u16string> Utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 0;
        const char32_t point = text::DecodeUtf8(utf8, i, &length);
        // A zero character is refused like malformed input, since it would end the name early for
        // a reader that stops at it.
        if (length == 0 || point == 0) {
            return std::nullopt;
        }
        text::AppendUtf16(out, point);
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8(const OLECHAR* wide, size_t length) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(wide), length);
    std::string out;
    for (size_t i = 0; i < units.size();) {
        size_t used = 0;
        const char32_t point = text::DecodeUtf16(units, i, &used);
        // An unpaired surrogate has no UTF-8 form, so it becomes U+FFFD and the conversion goes
        // on.
        text::AppendUtf8(out, text::IsSurrogate(point) ? U'\uFFFD' : point);
        i += used;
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
    // With the room reserved, emplace_back never relocates a WideName, whose destructor frees its
    // string.
    owned_.reserve(names.size());
    for (const std::string& name : names) {
        const auto wide = Utf8ToUtf16(name);
        if (!wide) {
            return false;
        }
        owned_.emplace_back(*wide);
        // An empty name still gets a string of its own, so null means that the allocation failed.
        if (owned_.back().get() == nullptr) {
            return false;
        }
        pointers_.push_back(owned_.back().get());
    }
    return true;
}

}  // namespace clipwerk::cli
