// The charsets a CUE sheet is written in, and its bytes as UTF-8. Rippers write UTF-8, the
// Windows code page of their system (Windows-1252 in the West, Shift-JIS in Japan) or UTF-16.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace clipwerk::cli {

enum class Charset {
    kUtf8,
    kWindows1252,
    kShiftJis,  // as Windows writes it: code page 932
    kUtf16,     // the byte order mark says which, little-endian without one
    kUtf16Le,
    kUtf16Be,
};

// The names --cue-charset takes, for a message that lists them.
inline constexpr char kCharsetNames[] =
    "UTF-8, Windows-1252, Shift-JIS, UTF-16, UTF-16LE, UTF-16BE";

// A charset by any of its usual names, in any case, with or without '-' or '_' (utf8, CP1252,
// sjis, cp932, UTF-16LE); nothing for an unknown name.
std::optional<Charset> CharsetNamed(std::string_view name);
// The charset's name as kCharsetNames writes it.
const char* CharsetName(Charset charset);

struct DecodedText {
    std::string utf8;
    Charset charset = Charset::kUtf8;  // what the bytes were read as
    bool guessed = false;              // not UTF-8, so read as Windows-1252 without being told
    int badLine = 0;                   // the first line (1-based) that is not of the charset, or 0
};

// `bytes` as UTF-8. With a charset, its byte order mark (if any) is dropped and a byte sequence
// that is not of it is a bad line. Without one: a byte order mark says the charset; else UTF-16
// when its first two characters are ASCII beside NUL bytes (no 8-bit sheet holds a NUL); else
// UTF-8 when the bytes are valid UTF-8; else Windows-1252, guessed. Unpaired UTF-16 surrogates
// become U+FFFD when guessed.
DecodedText DecodeText(std::string_view bytes, std::optional<Charset> charset);

}  // namespace clipwerk::cli
