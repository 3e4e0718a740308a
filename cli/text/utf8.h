// UTF-8 as the command reads and writes it: one character decoded, its length, whether a text is
// valid, and a code point appended. The command's one UTF-8 decoder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace clipwerk::cli {

// The length of the valid UTF-8 character at text[at] (1 to 4 bytes), or 0 when the bytes there
// are not one (overlong forms, surrogates and values above U+10FFFF are not).
size_t Utf8CharLength(std::string_view text, size_t at);
// The same character's code point, with its length in *length (0 with no code point when the
// bytes are not one).
char32_t DecodeUtf8(std::string_view text, size_t at, size_t* length);
bool IsValidUtf8(std::string_view text);
// Appends code point `c` (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace clipwerk::cli
