// The command's UTF-8 decoder: every well-formed character by its length, and every form that
// the standard forbids (overlong, surrogates, beyond U+10FFFF, cut short) refused with no code
// point, so that no name is taken for another.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "cli/text/utf8.h"

namespace clipwerk::cli {
namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    char32_t point;  // 0 for a refusal
    size_t length;   // 0 for a refusal
};

void PrintTo(const DecodeCase& value, std::ostream* out) { *out << value.name; }

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, TakesWellFormedCharactersOnly) {
    const DecodeCase& c = GetParam();
    // Alone, and behind and before a byte of ASCII, so that the position and the end are honoured.
    for (const auto& [text, at] :
         {std::pair{c.bytes, size_t{0}}, std::pair{"a" + c.bytes + "z", size_t{1}}}) {
        size_t length = 99;
        EXPECT_EQ(c.point, DecodeUtf8(text, at, &length)) << at;
        EXPECT_EQ(c.length, length) << at;
        EXPECT_EQ(c.length, Utf8CharLength(text, at)) << at;
    }
    EXPECT_EQ(c.length != 0, IsValidUtf8(c.bytes));
    if (c.length != 0) {
        std::string again;
        AppendUtf8(again, c.point);
        EXPECT_EQ(c.bytes, again);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Utf8Decode,
                         ::testing::Values(DecodeCase{"Ascii", "A", U'A', 1},
                                           DecodeCase{"TwoBytes", "\xC3\xA9", 0xE9, 2},
                                           DecodeCase{"ThreeBytes", "\xE2\x82\xAC", 0x20AC, 3},
                                           DecodeCase{"Astral", "\xF0\x9D\x84\x9E", 0x1D11E, 4},
                                           DecodeCase{"Largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
                                           DecodeCase{"OverlongTwo", "\xC0\x80", 0, 0},
                                           DecodeCase{"OverlongThree", "\xE0\x80\xAF", 0, 0},
                                           DecodeCase{"OverlongFour", "\xF0\x80\x80\xAF", 0, 0},
                                           DecodeCase{"Surrogate", "\xED\xA0\x80", 0, 0},
                                           DecodeCase{"BeyondTheLargest", "\xF4\x90\x80\x80", 0, 0},
                                           DecodeCase{"CutShort", "\xE2\x82", 0, 0},
                                           DecodeCase{"BadContinuation", "\xE2\x28\xA1", 0, 0},
                                           DecodeCase{"LoneContinuation", "\x80", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Decode, ThePositionPastTheEndIsNoCharacter) {
    size_t length = 99;
    EXPECT_EQ(0u, DecodeUtf8("ab", 2, &length));
    EXPECT_EQ(0u, length);
}

}  // namespace
}  // namespace clipwerk::cli
