// CUE sheets' text in the charsets rippers write: told by name, by a byte order mark, or guessed;
// Shift-JIS (Windows' code page 932) and UTF-16 read right, and bytes that are not of a named
// charset found on their line.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/text/charsets.h"

namespace clipwerk::cli {
namespace {

// Case and the separator inside a name make no difference in these spellings: "UTF-16", "utf-16le"
// and "UTF16BE" are all known. Plain UTF-16 has a value of its own, as its byte order is settled
// only when the bytes are decoded. A name that is not known, the empty one included, gives nothing
// and no default charset, so a caller can tell a wrong name from a missing one.
TEST(Charsets, AreKnownByTheirUsualNames) {
    const struct {
        const char* name;
        std::optional<Charset> charset;
    } cases[] = {
        {"UTF-8", Charset::kUtf8},
        {"utf8", Charset::kUtf8},
        {"Windows-1252", Charset::kWindows1252},
        {"cp1252", Charset::kWindows1252},
        {"Shift-JIS", Charset::kShiftJis},
        {"shift_jis", Charset::kShiftJis},
        {"SJIS", Charset::kShiftJis},
        {"CP932", Charset::kShiftJis},
        {"Windows-31J", Charset::kShiftJis},
        {"UTF-16", Charset::kUtf16},
        {"utf-16le", Charset::kUtf16Le},
        {"UTF16BE", Charset::kUtf16Be},
        {"latin9", std::nullopt},
        {"EUC-JP", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.charset, CharsetNamed(c.name));
    }
}

// Splits each code unit by shifting, so the bytes do not depend on the byte order of the machine
// running the test: U+65E5 becomes 65 E5 or E5 65. No byte order mark is written; a case that
// wants one puts it in front itself.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // The braces make a string of these two bytes. With parentheses the first would be taken
        // as a count and the second as the character to repeat.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// One decoding and what is reported about it. An empty told leaves the choice to the bytes.
// charset is the one really used, so a case told plain UTF-16 expects the little-endian or
// big-endian value here, and guessed is set just where the fallback to Windows-1252 was taken.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::optional<Charset> told;
    std::string utf8;
    Charset charset;
    bool guessed;
};

TEST(Charsets, BytesBecomeUtf8) {
    // U+1F3B5 lies outside the 16-bit range and is held as the surrogate pair D83C DFB5. The
    // decoder has to join the two into one four-byte UTF-8 character; converting them one by one
    // would give two invalid sequences.
    const std::u16string sheet = u"TITLE \"\u65E5\u672C \U0001F3B5\"\r\n";
    const std::string utf8 = "TITLE \"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5\"\r\n";
    const std::vector<DecodeCase> cases = {
        {"UTF-8", "caf\xC3\xA9", std::nullopt, "caf\xC3\xA9", Charset::kUtf8, false},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "a",
         std::nullopt, "a", Charset::kUtf8, false},
        {"not UTF-8 is Windows-1252", "caf\xE9 \x93q\x94", std::nullopt,
         "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D", Charset::kWindows1252, true},
        {"told Windows-1252 is no guess", "caf\xE9", Charset::kWindows1252, "caf\xC3\xA9",
         Charset::kWindows1252, false},
        // 日本語, half-width katakana, the wave dash of code page 932, NEC's circled one, and
        // the two letters whose second byte is a backslash.
        {"Shift-JIS", "\x93\xFA\x96\x7B\x8C\xEA \xB1\xB2\xB3 \x81\x60 \x87\x40 \x83\x5C\x95\x5C",
         Charset::kShiftJis,
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3 \xEF\xBD\x9E "
         "\xE2\x91\xA0 \xE3\x82\xBD\xE8\xA1\xA8",
         Charset::kShiftJis, false},
        {"Shift-JIS guessed is Windows-1252", "\x93\xFA", std::nullopt, "\xE2\x80\x9C\xC3\xBA",
         Charset::kWindows1252, true},
        {"UTF-16LE with its mark", "\xFF\xFE" + Utf16(sheet, false), std::nullopt, utf8,
         Charset::kUtf16Le, false},
        {"UTF-16BE with its mark", "\xFE\xFF" + Utf16(sheet, true), std::nullopt, utf8,
         Charset::kUtf16Be, false},
        {"UTF-16LE without a mark", Utf16(sheet, false), std::nullopt, utf8, Charset::kUtf16Le,
         false},
        {"UTF-16BE without a mark", Utf16(sheet, true), std::nullopt, utf8, Charset::kUtf16Be,
         false},
        {"told UTF-16BE", Utf16(sheet, true), Charset::kUtf16Be, utf8, Charset::kUtf16Be, false},
        {"told UTF-16LE, with its mark", "\xFF\xFE" + Utf16(sheet, false), Charset::kUtf16Le, utf8,
         Charset::kUtf16Le, false},
        {"told UTF-16, the mark says big-endian", "\xFE\xFF" + Utf16(sheet, true), Charset::kUtf16,
         utf8, Charset::kUtf16Be, false},
        {"told UTF-16 without a mark", Utf16(sheet, false), Charset::kUtf16, utf8,
         Charset::kUtf16Le, false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText decoded = DecodeText(c.bytes, c.told);
        EXPECT_EQ(c.utf8, decoded.utf8);
        EXPECT_EQ(c.charset, decoded.charset);
        EXPECT_EQ(c.guessed, decoded.guessed);
        // A wrong guess is no error: the Shift-JIS bytes read as Windows-1252 come out as other
        // letters, yet no line is reported.
        EXPECT_EQ(0, decoded.badLine);
    }
}

TEST(Charsets, BytesNotOfTheNamedCharsetAreFoundOnTheirLine) {
    const struct {
        const char* name;
        std::string bytes;
        Charset told;
        int line;
    } cases[] = {
        {"a lead byte at the end", "a\nb\r\n\x93", Charset::kShiftJis, 3},
        {"a lead byte before no trail byte", "a\r\x93 b", Charset::kShiftJis, 2},
        {"a byte that leads nothing", "\xA0", Charset::kShiftJis, 1},
        {"a pair that is no character", "a\n\x85\x40", Charset::kShiftJis, 2},
        {"not UTF-8", "a\n\nb\xE9", Charset::kUtf8, 3},
        {"an odd last byte", std::string("a\0\n\0b", 5), Charset::kUtf16Le, 2},
        {"an unpaired surrogate", std::string("\n\0\x00\xD8", 4), Charset::kUtf16Le, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line, DecodeText(c.bytes, c.told).badLine);
    }
    // A stray NUL in an 8-bit sheet does not make it UTF-16.
    const DecodedText stray = DecodeText(std::string("TITLE x\0y", 9), std::nullopt);
    // One zero byte among nine is no sign of UTF-16, and the NUL itself stays in the text, which
    // is why the expected string needs its length too.
    EXPECT_EQ(Charset::kUtf8, stray.charset);
    EXPECT_EQ(std::string("TITLE x\0y", 9), stray.utf8);
    // Guessed, an unpaired surrogate is only replaced.
    const DecodedText guessed = DecodeText(std::string("\xFF\xFE\x00\xD8", 4), std::nullopt);
    // The mark picks UTF-16LE and D800 becomes U+FFFD, EF BF BD in UTF-8. The mark leaves nothing
    // in the text. When the charset is told, the same unit is reported by its line instead.
    EXPECT_EQ(0, guessed.badLine);
    EXPECT_EQ("\xEF\xBF\xBD", guessed.utf8);
}

}  // namespace
}  // namespace clipwerk::cli
