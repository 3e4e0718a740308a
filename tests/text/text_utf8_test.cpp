// The tree's one UTF-16 joiner and the span a replacement character stands for in malformed
// UTF-8: a pair joins only when both halves are there, and a malformed sequence never swallows
// the character after it.
#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace clipwerk::text {
namespace {

// An unpaired half comes back as its own value with length 1, so a caller that advances by the
// length always moves on and meets the next unit separately.
TEST(TextUtf16, JoinsPairsAndHandsBackUnpairedSurrogates) {
    struct Case {
        const char* what;
        std::u16string units;
        size_t at;
        char32_t point;
        size_t length;
    };
    const Case cases[] = {
        {"a pair", u"a\U0001F600", 1, 0x1F600, 2},
        {"a unit of its own", u"\u00e4", 0, 0xE4, 1},
        {"a high half at the end", std::u16string(1, char16_t{0xD83D}), 0, 0xD83D, 1},
        {"a high half before a letter", std::u16string{char16_t{0xD83D}, u'x'}, 0, 0xD83D, 1},
        {"a low half alone", std::u16string{char16_t{0xDE00}, u'x'}, 0, 0xDE00, 1},
        {"two high halves", std::u16string{char16_t{0xD83D}, char16_t{0xD83D}}, 0, 0xD83D, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t length = 0;
        EXPECT_EQ(DecodeUtf16(c.units, c.at, &length), c.point);
        EXPECT_EQ(length, c.length);
    }
    // Round trips at the borders: U+FFFF is the last point in one unit, U+10000 the first that
    // needs two, U+10FFFF the last of all.
    for (const char32_t point : {U'\u0041', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
        std::u16string units;
        AppendUtf16(units, point);
        size_t length = 0;
        EXPECT_EQ(DecodeUtf16(units, 0, &length), point);
        EXPECT_EQ(length, units.size());
    }
}

// A length of 0 from DecodeUtf8 marks the sequence as malformed, and Utf8MalformedLength then says
// how far it reaches. In E2 82 'z' the lead announces three bytes but only one continuation
// follows, so the span is 2 and the 'z' survives.
TEST(TextUtf8, AMalformedSequenceSpansWhatItsLeadAnnounces) {
    struct Case {
        const char* what;
        std::string bytes;
        size_t length;
    };
    const Case cases[] = {
        {"a lone continuation", "\x80z", 1},
        {"a lead that announces nothing", "\xF8\x80z", 1},
        {"an overlong NUL", "\xC0\x80z", 2},
        {"an encoded surrogate", "\xED\xA0\x80z", 3},
        {"a sequence cut short", "\xE2\x82z", 2},
        {"a sequence cut short at the end", "\xF0\x9F", 2},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80z", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value no case expects, so the 0 below must come from the decoder.
        size_t length = 9;
        DecodeUtf8(c.bytes, 0, &length);
        EXPECT_EQ(length, 0u) << "not a character";
        EXPECT_EQ(Utf8MalformedLength(c.bytes, 0), c.length);
    }
}

}  // namespace
}  // namespace clipwerk::text
