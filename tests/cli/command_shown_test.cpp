// Text from outside shown to people: every character that steers a terminal or a line is
// written out, everything else (UTF-8 letters, backslashes of Windows' folders) stays, and the
// result is plain printable text however hostile the input.
#include <string>

#include <gtest/gtest.h>

#include "cli/text/lengths.h"
#include "cli/text/shown.h"

namespace clipwerk::cli {
namespace {

struct ShownCase {
    std::string text;
    const char* shown;
};

TEST(Shown, WritesOutWhatSteersTheTerminal) {
    const ShownCase cases[] = {
        {"plain/name.wav", "plain/name.wav"},
        {"C:\\Music\\a.wav", "C:\\Music\\a.wav"},
        {"caf\xC3\xA9 \xE2\x99\xAA.wav", "caf\xC3\xA9 \xE2\x99\xAA.wav"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"del\x7f", "del\\x7F"},
        {"csi\xC2\x9B"
         "31m",
         "csi\\u009B31m"},                          // the C1 form of ESC [
        {"line\xE2\x80\xA8sep", "line\\u2028sep"},  // line separator
        {"\xE2\x80\xAEvaw.exe", "\\u202Evaw.exe"},  // right-to-left override
        {"bad\xFF\xC3", "bad\\xFF\\xC3"},           // no UTF-8
        {"over\xC0\xAF", "over\\xC0\\xAF"},         // an overlong '/'
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(c.shown, Shown(c.text)) << c.shown;
        EXPECT_EQ(c.shown, Shown(Shown(c.text))) << "shown twice";
    }
}

TEST(Shown, EveryByteComesOutPrintable) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    for (const char c : Shown(all)) {
        const auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << int(byte);
    }
}

TEST(Shown, AnExcerptIsCutWithAnEllipsisAtACharacter) {
    EXPECT_EQ("short", Excerpt("short"));
    EXPECT_EQ(std::string(64, 'x') + "...", Excerpt(std::string(50u << 20, 'x')));
    // Not inside the two bytes of an e with an accent.
    EXPECT_EQ(std::string(63, 'x') + "\xC3\xA9...", Excerpt(std::string(63, 'x') + "\xC3\xA9yz"));
    EXPECT_EQ("\\x1B[1m...", Excerpt("\x1b[1mbold", 4));
}

TEST(ListBounds, FindsTheFirstLineLongerThanFourKibibytes) {
    EXPECT_EQ(0, FirstLongLine(""));
    EXPECT_EQ(0, FirstLongLine(std::string(kListLineBytes, '1') + "\n2"));
    EXPECT_EQ(2, FirstLongLine("1\n" + std::string(kListLineBytes + 1, '1')));
    EXPECT_EQ(3, FirstLongLine("1\n2\n" + std::string(kListLineBytes + 1, '1') + "\n" +
                               std::string(kListLineBytes * 2, '1')));
}

}  // namespace
}  // namespace clipwerk::cli
