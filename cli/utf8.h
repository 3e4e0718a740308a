// UTF-8 as the command reads and writes it: the length of one character, whether a text is valid,
// and a code point appended.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace clipwerk::cli {

// The length of the valid UTF-8 character at text[at] (1 to 4 bytes), or 0 when the bytes there
// are not one (overlong forms, surrogates and values above U+10FFFF are not).
size_t Utf8CharLength(std::string_view text, size_t at);
bool IsValidUtf8(std::string_view text);
// Appends code point `c` (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace clipwerk::cli
