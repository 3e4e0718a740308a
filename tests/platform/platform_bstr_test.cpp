// Wide strings as clients pass them: the length prefix, the terminator, null handling, and the
// narrow form that opens files.
#include <gtest/gtest.h>

#include <cstring>

#include "clipwerk/bstr.h"
#include "platform/narrow.h"

namespace clipwerk::test {
namespace {

// Reads the four bytes in front of the first unit, where a BSTR keeps its length in bytes without
// the terminator. The text must not be null.
uint32_t PrefixOf(BSTR text) {
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - sizeof bytes, sizeof bytes);
    return bytes;
}

TEST(Bstr, AllocStringCopiesUpToTheTerminatorWithAByteLengthPrefix) {
    BSTR text = SysAllocString(u"abc\u00e9");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(4u, SysStringLen(text));
    // Four units of two bytes each; the accented letter is a single UTF-16 unit.
    EXPECT_EQ(8u, PrefixOf(text));
    EXPECT_EQ(0, text[4]);
    EXPECT_EQ(std::u16string(u"abc\u00e9"), std::u16string(text, 4));
    SysFreeString(text);
}

TEST(Bstr, AllocStringLenKeepsEmbeddedNulsAndTerminates) {
    // The 'X' lies just behind the four units asked for, so copying one unit too many would put it
    // where the terminator belongs.
    const char16_t units[] = {u'a', 0, u'b', u'c', u'X'};
    BSTR text = SysAllocStringLen(units, 4);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(4u, SysStringLen(text));
    EXPECT_EQ(std::u16string(units, 4), std::u16string(text, 4));
    EXPECT_EQ(0, text[4]) << "the unit behind the length must be the terminator, not a copy";
    SysFreeString(text);
}

TEST(Bstr, AllocStringLenWithoutSourceGivesZeroedUnits) {
    BSTR text = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(3u, SysStringLen(text));
    // Runs to 3 inclusive to cover the terminator behind the three units.
    for (int i = 0; i <= 3; ++i) {
        EXPECT_EQ(0, text[i]);
    }
    SysFreeString(text);
}

TEST(Bstr, EmptyAndNullStrings) {
    // An empty string is a real allocation with its own terminator, while a null source gives
    // null. Both report length 0.
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, SysStringLen(empty));
    EXPECT_EQ(0, empty[0]);
    SysFreeString(empty);

    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    SysFreeString(nullptr);  // no effect
}

TEST(Bstr, ImpossibleLengthFailsInsteadOfOverflowing) {
    EXPECT_EQ(nullptr, SysAllocStringLen(nullptr, 0xFFFFFFFFu));
    // 0x80000000 units of two bytes are 2^32 bytes, which would wrap to 0 in a 32-bit size.
    EXPECT_EQ(nullptr, SysAllocStringLen(nullptr, 0x80000000u));
}

// narrow is not looked at when ok is false. name becomes part of the test's name, so it must be
// unique and made of letters and digits.
struct NarrowCase {
    const char* name;
    std::u16string wide;
    bool ok;
    std::string narrow;
};

class ToNarrow : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(ToNarrow, ConvertsWellFormedTextAndRefusesTheRest) {
    const NarrowCase& param = GetParam();
    // The length is passed explicitly because SysAllocString() would stop at the NUL in
    // "EmbeddedNul" and turn it into a valid "a.wav".
    BSTR wide = SysAllocStringLen(param.wide.data(), static_cast<UINT>(param.wide.size()));
    ASSERT_NE(nullptr, wide);
    std::string out = "untouched";
    EXPECT_EQ(param.ok, platform::ToNarrow(wide, &out));
    EXPECT_EQ(param.ok ? param.narrow : std::string("untouched"), out);
    SysFreeString(wide);
}

// The surrogate cases take apart the pair D83C DFB5, which encodes U+1F3B5: 0x1F3B5 - 0x10000 is
// 0xF3B5, whose upper bits give 0x3C and lower ten bits 0x3B5. Each half is refused without its
// partner in the right order.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToNarrow,
    ::testing::Values(
        NarrowCase{"Empty", u"", true, ""}, NarrowCase{"Ascii", u"/tmp/a.wav", true, "/tmp/a.wav"},
        NarrowCase{"TwoByte", u"caf\u00e9", true, "caf\xc3\xa9"},
        NarrowCase{"ThreeByte", u"\u65e5\u672c", true, "\xe6\x97\xa5\xe6\x9c\xac"},
        NarrowCase{"LastBmp", u"\uffff", true, "\xef\xbf\xbf"},
        NarrowCase{"Astral", u"\U0001F3B5.wav", true, "\xf0\x9f\x8e\xb5.wav"},
        NarrowCase{"HighestAstral", u"\U0010FFFF", true, "\xf4\x8f\xbf\xbf"},
        NarrowCase{"HighAtEnd", std::u16string(u"a") + char16_t(0xD83C), false, ""},
        NarrowCase{"HighThenAscii", std::u16string(1, char16_t(0xD83C)) + u"b", false, ""},
        NarrowCase{"HighThenHigh", std::u16string{char16_t(0xD83C), char16_t(0xD83C)}, false, ""},
        NarrowCase{"LoneLow", std::u16string(u"a") + char16_t(0xDFB5) + u"b", false, ""},
        NarrowCase{"LowThenHigh", std::u16string{char16_t(0xDFB5), char16_t(0xD83C)}, false, ""},
        NarrowCase{"EmbeddedNul", std::u16string(u"a.wav\0.txt", 10), false, ""},
        NarrowCase{"TrailingNul", std::u16string(u"a\0", 2), false, ""}),
    [](const auto& info) { return info.param.name; });

TEST(ToNarrowNull, NullStringFails) {
    std::string out = "untouched";
    EXPECT_FALSE(platform::ToNarrow(nullptr, &out));
    EXPECT_EQ("untouched", out);
}

TEST(ToWide, RoundTripsWellFormedTextAndReplacesMalformedBytes) {
    const std::string text = "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x8e\xb5";
    EXPECT_EQ(u"a\u00e9\u65e5\U0001F3B5", platform::ToWide(text));
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(u"a\uFFFDb", platform::ToWide("a\xff"
                                            "b"));
    // The three bytes give one replacement character, not one each; the two bytes below also give
    // one.
    EXPECT_EQ(u"\uFFFD", platform::ToWide("\xed\xa0\x80")) << "an encoded surrogate";
    EXPECT_EQ(u"\uFFFD", platform::ToWide("\xc0\x80")) << "an overlong NUL";
}

}  // namespace
}  // namespace clipwerk::test
