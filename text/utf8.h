// UTF-8 and UTF-16 as the whole tree reads and writes them: one character decoded from either,
// one appended to either. No system is asked, so that every layer and both systems take the same
// bytes for the same name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace clipwerk::text {

// The length of the valid UTF-8 character at text[at] (1 to 4 bytes), or 0 when the bytes there
// are not one (overlong forms, surrogates and values above U+10FFFF are not).
size_t Utf8CharLength(std::string_view text, size_t at);
// The same character's code point, with its length in *length (0 with no code point when the
// bytes are not one).
char32_t DecodeUtf8(std::string_view text, size_t at, size_t* length);
// The bytes that one replacement character stands for where text[at] holds no character: the
// lead byte and the continuation bytes after it that its form announces (at least 1).
size_t Utf8MalformedLength(std::string_view text, size_t at);
bool IsValidUtf8(std::string_view text);
// Appends code point `c` (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

bool IsSurrogate(char32_t c);
// The code point at text[at] (at < text.size()), with its length in units in *length: 2 for a
// surrogate pair, else 1. An unpaired surrogate comes back as itself, for the caller to refuse
// or replace.
char32_t DecodeUtf16(std::u16string_view text, size_t at, size_t* length);
// Appends code point `c` (at most U+10FFFF) as UTF-16.
void AppendUtf16(std::u16string& out, char32_t c);

}  // namespace clipwerk::text
