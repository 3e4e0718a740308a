// Names for the pieces of a CUE sheet: the pattern's fields, and each value made safe as a name.
#include <gtest/gtest.h>

#include <string>

#include "cli/text/track_names.h"

namespace clipwerk::cli {
namespace {

// A pattern is parsed once by TrackPattern::Parse, which gives nothing for a bad one, and its Name
// then fills the fields from a CuePiece. Values pass through the rules of SafeNameComponent on the
// way, while the pattern's own text is copied as it stands. The first two tests cover patterns,
// the last two the rules for a single value, first by fixed examples and then by properties that
// must hold for mixed bytes.
TEST(TrackPattern, FieldsAndFallbacks) {
    const CuePiece song{7, "Song", "Band", 0};
    const CuePiece bare{12, "", "", 0};
    const CuePiece zero{0, "", "Band", 0};
    struct Case {
        const char* pattern;
        CuePiece piece;
        const char* name;
    };
    // Numbers are padded to two digits, and an empty title falls back to the number: piece 12
    // becomes Track 12. A slash in the pattern makes a folder, but one in a value becomes an
    // underscore, so AC/DC stays a single folder. A title of two dots becomes an underscore too
    // and cannot climb out of its folder.
    const Case cases[] = {
        {kDefaultTrackPattern, song, "07 - Song.wav"},
        {kDefaultTrackPattern, bare, "12 - Track 12.wav"},
        {kDefaultTrackPattern, zero, "00 - Track 00.wav"},
        {"%p - %t.wav", bare, "Unknown Artist - Track 12.wav"},
        {"%n. %p - %t (%n).wav", song, "07. Band - Song (07).wav"},
        {"100%% %t.wav", song, "100% Song.wav"},
        {"%%n%%t%%p", song, "%n%t%p"},
        {"%t%t%p", song, "SongSongBand"},
        {"plain.wav", song, "plain.wav"},
        {"%n", CuePiece{99, "x", "y", 0}, "99"},
        // The pattern's own text may make folders and is not changed; the values are.
        {"%p/%n %t.wav", CuePiece{1, "A/B: C?", "AC/DC", 0}, "AC_DC/01 A_B_ C_.wav"},
        {"../out/%t", CuePiece{1, "..", "", 0}, "../out/_"},
        {"%t.wav", CuePiece{1, "CON", "", 0}, "CON_.wav"},
        {"%t.wav", CuePiece{1, "Nothing more...", "", 0}, "Nothing more.wav"},
        {"%t.wav", CuePiece{1, "  Space  ", "", 0}, "Space.wav"},
        {"%t", CuePiece{1, "Caf\xC3\xA9 \xE2\x99\xAB", "", 0}, "Caf\xC3\xA9 \xE2\x99\xAB"},
        // The album is the sheet's TITLE, made safe as the other fields are.
        {"%a/%n %t.wav", CuePiece{3, "Song", "Band", 0, "Best: Of"}, "Best_ Of/03 Song.wav"},
        {"%a - %p - %n.wav", bare, "Unknown Album - Unknown Artist - 12.wav"},
        {"%a%%a", CuePiece{1, "", "", 0, "A"}, "A%a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const auto pattern = TrackPattern::Parse(c.pattern);
        // Stops before the result is dereferenced below.
        ASSERT_TRUE(pattern);
        EXPECT_EQ(pattern->Name(c.piece), c.name);
    }
}

TEST(TrackPattern, RefusesUnknownFieldsAndALonePercent) {
    // Fields are lower case and follow the percent sign directly. In the case of three signs the
    // first two make a literal one and the third is left alone, so the whole pattern is refused.
    for (const char* text :
         {"", "%", "track%", "%n - %t.wav%", "%d.wav", "%N.wav", "%x", "% n", "%%%", "%A - %t"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TrackPattern::Parse(text));
    }
}

TEST(SafeNameComponent, MakesOneComponentSafe) {
    struct Case {
        const char* name;
        std::string text;
        std::string safe;
    };
    // The long cases fix the order of the steps. Leading spaces go before the cut at 200 bytes, so
    // 10 spaces and 200 letters keep all the letters. Trailing dots and spaces go after it: 195
    // letters and 5 dots fill the 200 bytes, then shrink to 195. Device names are looked for last,
    // as NUL before 300 spaces is one only once it has been cut and trimmed. Literals are split
    // where a letter would otherwise be read as part of a hex escape.
    const Case cases[] = {
        {"plain", "Song", "Song"},
        {"inner spaces and dots stay", "A  b.c d", "A  b.c d"},
        {"leading dot stays", ".hidden", ".hidden"},
        {"forbidden characters", "a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"control characters",
         std::string("a\0b\tc\nd\x1F"
                     "e\x7F"
                     "f",
                     11),
         "a_b_c_d_e_f"},
        {"C1 controls",
         "a\xC2\x81"
         "b\xC2\x9F"
         "c\xC2\xA0"
         "d",
         "a_b_c\xC2\xA0"
         "d"},
        {"bytes that are not UTF-8",
         "a\xFF"
         "b\xC3",
         "a_b_"},
        {"UTF-8 stays", "Bj\xC3\xB6rk \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5",
         "Bj\xC3\xB6rk \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5"},
        {"leading and trailing spaces", "   Song  ", "Song"},
        {"trailing dots", "Song...", "Song"},
        {"trailing dots and spaces", "Song . . ", "Song"},
        {"empty", "", "_"},
        {"only spaces", "    ", "_"},
        {"dot", ".", "_"},
        {"dot dot", "..", "_"},
        {"dots", "...", "_"},
        {"slash", "/", "_"},
        {"CON", "CON", "CON_"},
        {"con", "con", "con_"},
        {"Nul", "Nul", "Nul_"},
        {"PRN with an extension", "PRN.txt", "PRN_.txt"},
        {"AUX with two extensions", "aux.tar.gz", "aux_.tar.gz"},
        {"COM1", "COM1", "COM1_"},
        {"com9 with an extension", "com9.wav", "com9_.wav"},
        {"LPT5", "LPT5", "LPT5_"},
        {"COM superscript one", "COM\xC2\xB9", "COM\xC2\xB9_"},
        {"CON with a space before the dot", "CON .wav", "CON _.wav"},
        {"CON after trimming", "  CON  ", "CON_"},
        {"CONIN$", "CONIN$", "CONIN$_"},
        {"COM0 is no device", "COM0", "COM0"},
        {"COM10 is no device", "COM10", "COM10"},
        {"LPT is no device", "LPT", "LPT"},
        {"CONSOLE is no device", "CONSOLE", "CONSOLE"},
        {"a device name inside is no device", "My CON", "My CON"},
        {"device name after a dot is no device", "x.CON", "x.CON"},
        {"200 bytes stay", std::string(200, 'a'), std::string(200, 'a')},
        {"201 bytes are cut", std::string(201, 'a'), std::string(200, 'a')},
        // A 2-byte character across byte 200 goes whole.
        {"cut on a character", std::string(199, 'a') + "\xC3\xA9" + "z", std::string(199, 'a')},
        {"cut on a 4-byte character", std::string(198, 'a') + "\xF0\x9F\x8E\xB5",
         std::string(198, 'a')},
        {"trailing dots after the cut", std::string(195, 'a') + "....." + "bbb",
         std::string(195, 'a')},
        {"leading spaces do not count", std::string(10, ' ') + std::string(200, 'a'),
         std::string(200, 'a')},
        {"a device name after the cut", "NUL" + std::string(300, ' ') + "x", "NUL_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeNameComponent(c.text), c.safe);
    }
}

// Whatever the input, the result is a usable name: short, valid UTF-8, nothing forbidden, no
// trailing space or dot.
TEST(SafeNameComponent, EveryResultIsAUsableName) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    // 201 and 255 go beyond the limit of 200 bytes, so the cut is tried on broken text as well.
    for (size_t length : {1, 2, 3, 7, 64, 201, 255}) {
        for (size_t offset = 0; offset < 256; offset += 13) {
            std::string text;
            for (size_t i = 0; i < length; ++i) {
                // 31 is odd and so shares no factor with 256: the steps repeat no byte within a
                // text, and a length of 255 takes in all values but one.
                text.push_back(bytes[(offset + i * 31) % 256]);
            }
            const std::string safe = SafeNameComponent(text);
            SCOPED_TRACE(testing::PrintToString(text));
            // Has to come first and stop the test, as back() on an empty string is undefined.
            ASSERT_FALSE(safe.empty());
            EXPECT_LE(safe.size(), 200u);
            EXPECT_NE(safe.back(), ' ');
            EXPECT_NE(safe.back(), '.');
            // The count of 10 takes in the nine forbidden characters and DEL.
            EXPECT_EQ(safe.find_first_of(std::string("/\\:*?\"<>|\x7F", 10)), std::string::npos);
            for (size_t i = 0; i < safe.size();) {
                // A length of 0 marks bytes that are not UTF-8. The assertion must stop the test
                // there, because the loop moves on by n alone and would otherwise never end.
                const size_t n = Utf8CharLength(safe, i);
                ASSERT_NE(n, 0u) << "not UTF-8 at byte " << i;
                if (n == 1) {
                    EXPECT_GE(static_cast<unsigned char>(safe[i]), 0x20);
                }
                i += n;
            }
        }
    }
}

}  // namespace
}  // namespace clipwerk::cli
