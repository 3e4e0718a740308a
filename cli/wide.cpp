/*
 * Converts names between UTF-8 and UTF-16 and keeps lists of them as BSTRs for calls that take
 * arrays. The way in is strict: one malformed sequence or a NUL rejects the whole text, while the
 * way out replaces a lone surrogate and carries on. WideNames::Assign passes each name through
 * Utf8ToUtf16 into a WideName that owns the string, and its array is complete only when it returns
 * true.
 */
#include "cli/wide.h"

#include "cli/utf8.h"

namespace clipwerk::cli {

namespace {

// The number of continuation bytes after `lead`, or -1 for a byte that cannot start a sequence.
int Continuations(unsigned char lead) {
    if (lead < 0x80) {
        return 0;
    }
    // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so they
    // fall through to -1.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 3;
    }
    return -1;
}

bool Decode(const std::string& text, size_t* i, char32_t* point) {
    const auto lead = static_cast<unsigned char>(text[*i]);
    const int more = Continuations(lead);
    if (more < 0 || (more > 0 && *i + more >= text.size())) {
        return false;
    }
    // The mask keeps the lead's payload bits: for E2 82 AC, more is 2 and the mask 0x0F, giving
    // 0x2, then 0x82, then 0x20AC.
    char32_t value = more == 0 ? lead : (lead & (0x3F >> more));
    for (int k = 1; k <= more; ++k) {
        const auto next = static_cast<unsigned char>(text[*i + k]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // The smallest value each length may carry; E0 80 80 decodes to 0, below 0x800, and is refused
    // as overlong.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return false;
    }
    *i += static_cast<size_t>(more) + 1;
    *point = value;
    return true;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        char32_t point = 0;
        if (!Decode(text, &i, &point) || point == 0) {
            return std::nullopt;
        }
        if (point < 0x10000) {
            out.push_back(static_cast<char16_t>(point));
        } else {
            // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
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

// Clearing frees the earlier strings, so pointers taken from a previous list die here. After a
// failure the names before the bad one remain.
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
