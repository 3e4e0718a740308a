// File names as the library takes them: wide strings made from the command line's UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clipwerk/bstr.h"

namespace clipwerk::cli {

// The UTF-16 form of UTF-8 text; empty when the text is not valid UTF-8 or holds a NUL.
std::optional<std::u16string> Utf8ToUtf16(const std::string& text);

// The UTF-8 form of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const OLECHAR* text, size_t length);

// One owned BSTR.
class WideName {
public:
    explicit WideName(const std::u16string& text);
    ~WideName();
    WideName(const WideName&) = delete;
    WideName& operator=(const WideName&) = delete;
    WideName(WideName&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
    BSTR get() const { return value_; }

private:
    BSTR value_;
};

// Owned BSTRs laid out as the array arguments of the library.
class WideNames {
public:
    // False when a name is not valid UTF-8 or a string cannot be allocated.
    bool Assign(const std::vector<std::string>& names);
    BSTR* data() { return pointers_.data(); }
    LONG size() const { return static_cast<LONG>(pointers_.size()); }

private:
    std::vector<WideName> owned_;
    std::vector<BSTR> pointers_;
};

}  // namespace clipwerk::cli
