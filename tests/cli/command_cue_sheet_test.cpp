// CUE sheets as text: what is read from them, what is refused and on which line, and the pieces
// a divide makes of them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/text/cue_sheet.h"

namespace clipwerk::cli {
namespace {

// A CUE time mm:ss:ff as one count of CD frames, 75 to the second: Frames(4, 0, 12) is 240 * 75 +
// 12 = 18012. The parts are not checked, so a seconds value of 60 would just carry into the next
// minute.
constexpr uint64_t Frames(uint64_t minutes, uint64_t seconds, uint64_t frames) {
    return (minutes * 60 + seconds) * 75 + frames;
}

// Unwraps a sheet that is meant to be read. A refusal is recorded with ADD_FAILURE, because the
// ASSERT macros return without a value and cannot be used in a function that returns one. The test
// then goes on with an empty sheet, so callers check the number of tracks with ASSERT_EQ before
// they index them.
CueSheet Parsed(const std::string& text) {
    auto result = ParseCueSheet(text);
    if (const auto* error = std::get_if<CueError>(&result)) {
        ADD_FAILURE() << "refused: " << DescribeCueError(*error);
        return {};
    }
    return std::get<CueSheet>(result);
}

// A whole sheet as a ripper writes it, with pre-gaps, ignored commands, a track of its own
// performer and every other taking the sheet's.
constexpr char kAlbum[] =
    "REM GENRE Rock\n"
    "REM DATE 1999\n"
    "CATALOG 0123456789012\n"
    "PERFORMER \"The Band\"\n"
    "TITLE \"Live at the Hall\"\n"
    "CDTEXTFILE \"album.cdt\"\n"
    "FILE \"Live at the Hall.wav\" WAVE\n"
    "  TRACK 01 AUDIO\n"
    "    TITLE \"Opening\"\n"
    "    FLAGS DCP\n"
    "    ISRC USABC9900001\n"
    "    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n"
    "    TITLE \"Second Song\"\n"
    "    PERFORMER \"The Band feat. Guest\"\n"
    "    SONGWRITER \"Someone\"\n"
    "    PREGAP 00:02:00\n"
    "    INDEX 00 03:58:40\n"
    "    INDEX 01 04:00:12\n"
    "  TRACK 03 AUDIO\n"
    "    TITLE \"Encore\"\n"
    "    INDEX 00 08:10:00\n"
    "    INDEX 01 08:12:74\n"
    "    INDEX 02 09:00:00\n"
    "    POSTGAP 00:01:00\n";

TEST(CueSheet, ReadsAWholeSheetWithPregapsAndPerformers) {
    const CueSheet sheet = Parsed(kAlbum);
    EXPECT_EQ(sheet.title, "Live at the Hall");
    EXPECT_EQ(sheet.performer, "The Band");
    EXPECT_EQ(sheet.file, "Live at the Hall.wav");
    EXPECT_EQ(sheet.fileLine, 7);
    ASSERT_EQ(sheet.tracks.size(), 3u);
    struct Expected {
        int number;
        const char* title;
        const char* performer;
        uint64_t start;
        std::optional<uint64_t> pregap;
        int line;
    };
    // pregap is the place of INDEX 00 in the file, not a length. For track 2 it is 238 * 75 + 40 =
    // 17890, against a start of 18012. The PREGAP and POSTGAP commands stand for silence that is
    // not in the file, so PREGAP 00:02:00 moves neither value, and INDEX 02 leaves no trace in the
    // track.
    const Expected expected[] = {
        {.number = 1,
         .title = "Opening",
         .performer = "The Band",
         .start = 0,
         .pregap = std::nullopt,
         .line = 8},
        {.number = 2,
         .title = "Second Song",
         .performer = "The Band feat. Guest",
         .start = Frames(4, 0, 12),
         .pregap = Frames(3, 58, 40),
         .line = 13},
        {.number = 3,
         .title = "Encore",
         .performer = "The Band",
         .start = Frames(8, 12, 74),
         .pregap = Frames(8, 10, 0),
         .line = 20},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CueTrack& track = sheet.tracks[i];
        EXPECT_EQ(track.number, expected[i].number);
        EXPECT_EQ(track.title, expected[i].title);
        EXPECT_EQ(track.performer, expected[i].performer);
        EXPECT_EQ(track.start, expected[i].start);
        EXPECT_EQ(track.pregap, expected[i].pregap);
        EXPECT_EQ(track.line, expected[i].line);
    }
}

// The fallback is settled while parsing, so each track already carries the performer to use and
// nobody has to look at the sheet's again. A track without one does not take that of the track
// before it: after Solo the second track stays empty.
TEST(CueSheet, PerformerFallsBackToTheSheetsOrStaysEmpty) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> performers;
    };
    const std::string tracks =
        "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nPERFORMER \"Guest\"\nINDEX 01 00:10:00\n";
    const Case cases[] = {
        {"sheet's performer", "PERFORMER \"Band\"\nFILE a.wav WAVE\n" + tracks, {"Band", "Guest"}},
        {"performer after FILE", "FILE a.wav WAVE\nPERFORMER Band\n" + tracks, {"Band", "Guest"}},
        {"no sheet performer", "FILE a.wav WAVE\n" + tracks, {"", "Guest"}},
        // A PERFORMER after TRACK 01 is that track's, not the sheet's.
        {"track performer only",
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nPERFORMER Solo\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 00:10:00\n",
         {"Solo", ""}},
        // An empty PERFORMER of a track's own is no performer: the sheet's stands.
        {"empty track performer",
         "PERFORMER Band\nFILE a.wav WAVE\nTRACK 01 AUDIO\nPERFORMER \"\"\nINDEX 01 00:00:00\n",
         {"Band"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CueSheet sheet = Parsed(c.text);
        // Gathered into one list so that a missing or an extra track shows as a difference too,
        // and not only a wrong name.
        std::vector<std::string> performers;
        for (const CueTrack& track : sheet.tracks) {
            performers.push_back(track.performer);
        }
        EXPECT_EQ(performers, c.performers);
    }
}

// How a line is split into its command and arguments. Each case is one short sheet with a single
// track, so the same checks serve them all.
TEST(CueSheet, ArgumentsQuotedOrBareAndKeywordsInAnyCase) {
    struct Case {
        const char* name;
        std::string text;
        std::string file, title, trackTitle;
    };
    // A bare argument runs to the end of the line with its inner spaces kept, as in "An  Album";
    // for FILE the last word is the type and what stands before it the name. A quoted one closes
    // at the last quote, which is how "The "Best" Song" keeps its inner pair. Blanks after the
    // closing quote are dropped, numbers need no leading zero, and a backslash is an ordinary
    // character, so a folder stays in the name as written.
    const Case cases[] = {
        {"quoted",
         "FILE \"My Album.wav\" WAVE\nTITLE \"An Album\"\nTRACK 01 AUDIO\n"
         "TITLE \"A Song\"\nINDEX 01 00:00:00\n",
         "My Album.wav", "An Album", "A Song"},
        {"bare",
         "FILE album.wav WAVE\nTITLE Album\nTRACK 01 AUDIO\nTITLE Song\n"
         "INDEX 01 00:00:00\n",
         "album.wav", "Album", "Song"},
        {"bare with spaces",
         "FILE My Album.wav WAVE\nTITLE An  Album\nTRACK 1 AUDIO\n"
         "TITLE A Song\nINDEX 1 0:0:0\n",
         "My Album.wav", "An  Album", "A Song"},
        {"quotes inside quotes",
         "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\n"
         "TITLE \"The \"Best\" Song\"\nINDEX 01 00:00:00\n",
         "a.wav", "", "The \"Best\" Song"},
        {"empty quotes",
         "FILE \"a.wav\" WAVE\nTITLE \"\"\nTRACK 01 AUDIO\nTITLE \"\"\n"
         "INDEX 01 00:00:00\n",
         "a.wav", "", ""},
        {"lower case",
         "file \"a.wav\" wave\ntitle \"T\"\ntrack 01 audio\ntitle x\n"
         "index 01 00:00:00\nrem nothing\n",
         "a.wav", "T", "x"},
        {"mixed case and tabs",
         "\tFile\t\"a b.wav\"\tWave\nTitle\t\"T\"\n\tTrack 01 Audio\n"
         "\t\tTitle  \"x y\"  \n\t\tIndex 01\t00:00:00\n",
         "a b.wav", "T", "x y"},
        {"folder in the name",
         "FILE \"C:\\Rips\\a.wav\" WAVE\nTRACK 01 AUDIO\n"
         "INDEX 01 00:00:00\n",
         "C:\\Rips\\a.wav", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CueSheet sheet = Parsed(c.text);
        EXPECT_EQ(sheet.file, c.file);
        EXPECT_EQ(sheet.title, c.title);
        ASSERT_EQ(sheet.tracks.size(), 1u);
        EXPECT_EQ(sheet.tracks[0].title, c.trackTitle);
        EXPECT_EQ(sheet.tracks[0].number, 1);
        EXPECT_EQ(sheet.tracks[0].start, 0u);
    }
}

// The same sheet with every kind of line end, a byte order mark, blank lines and indents: the same
// tracks on the same lines, and an error on the same line.
TEST(CueSheet, LineEndsBomBlankLinesAndIndentsKeepTheLineNumbers) {
    const std::vector<std::string> lines = {
        "FILE \"a.wav\" WAVE",   "",    "  TRACK 01 AUDIO",
        "    INDEX 01 00:00:00", "   ", "\tTRACK 02 AUDIO",
        "    INDEX 01 00:01:00",
    };
    struct Case {
        const char* name;
        std::string bom, end;
    };
    const Case cases[] = {
        {"LF", "", "\n"},
        {"CRLF", "", "\r\n"},
        {"CR", "", "\r"},
        {"BOM and LF", "\xEF\xBB\xBF", "\n"},
        {"BOM and CRLF", "\xEF\xBB\xBF", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mark goes in front of FILE. If it were not removed, it would be part of the first
        // word and the sheet would be refused as having an unknown command.
        std::string text = c.bom;
        for (const std::string& line : lines) {
            text += line + c.end;
        }
        const CueSheet sheet = Parsed(text);
        EXPECT_EQ(sheet.file, "a.wav");
        EXPECT_EQ(sheet.fileLine, 1);
        ASSERT_EQ(sheet.tracks.size(), 2u);
        EXPECT_EQ(sheet.tracks[0].line, 3);
        EXPECT_EQ(sheet.tracks[1].line, 6);
        EXPECT_EQ(sheet.tracks[1].start, Frames(0, 1, 0));

        const auto refused = ParseCueSheet(text + "BOGUS 1" + c.end);
        ASSERT_TRUE(std::holds_alternative<CueError>(refused));
        EXPECT_EQ(std::get<CueError>(refused).line, 8);
    }
    // The last line needs no line end, and mixed ends each count once.
    const CueSheet mixed = Parsed("FILE a.wav WAVE\r\n\rTRACK 01 AUDIO\n\r\nINDEX 01 00:00:00");
    ASSERT_EQ(mixed.tracks.size(), 1u);
    EXPECT_EQ(mixed.tracks[0].line, 3);
}

// With no charset told, the sheet is read as UTF-8 if the whole of it is valid, and as
// Windows-1252 otherwise. The choice is made once for the sheet and not for each line or argument.
TEST(CueSheet, TextThatIsNotUtf8IsWindows1252) {
    struct Case {
        const char* name;
        std::string title;  // as the sheet's bytes hold it
        std::string expected;
    };
    // In the mixed case C3 A9 alone would be é, but the later E9 is not valid UTF-8, so C3 and A9
    // become the two letters à and ©. C0 AF is a two-byte form of the slash that UTF-8 forbids,
    // and ED A0 80 would be the surrogate D800; a lenient check would let both pass as UTF-8. 81
    // has no letter in Windows-1252 and becomes U+0081, so no byte is lost.
    const Case cases[] = {
        {"UTF-8 stays", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5",
         "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"Latin-1 letters", "Caf\xE9 M\xFCller \xC5ngstr\xF6m",
         "Caf\xC3\xA9 M\xC3\xBCller \xC3\x85ngstr\xC3\xB6m"},
        {"the 0x80 to 0x9F range", "\x80 \x93quoted\x94 \x85 \x8A\x9E \x99",
         "\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA6 \xC5\xA0\xC5\xBE \xE2\x84\xA2"},
        {"undefined bytes are C1 controls", "a\x81z", "a\xC2\x81z"},
        // One byte that is not UTF-8 makes the whole sheet Windows-1252.
        {"mixed", "\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"a surrogate in UTF-8 is not UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes go in three places, so the sheet's fields and the track's are shown to
        // pass through the same conversion. The quotes are needed, as one title holds several
        // spaces.
        const CueSheet sheet =
            Parsed("PERFORMER \"" + c.title + "\"\nFILE \"" + c.title +
                   ".wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"" + c.title + "\"\nINDEX 01 00:00:00\n");
        EXPECT_EQ(sheet.performer, c.expected);
        EXPECT_EQ(sheet.file, c.expected + ".wav");
        ASSERT_EQ(sheet.tracks.size(), 1u);
        EXPECT_EQ(sheet.tracks[0].title, c.expected);
    }
}

// No charset is given to the parser, so the byte order can come only from the bytes. The text has
// a letter below U+0100, a symbol in the 16-bit range and one that needs a surrogate pair, which
// become two, three and four bytes of UTF-8.
TEST(CueSheet, Utf16WithAByteOrderMarkIsRead) {
    const std::u16string text =
        u"FILE \"caf\u00E9.wav\" WAVE\r\nTRACK 01 AUDIO\r\nTITLE \"\u266B \U0001F3B5\"\r\n"
        u"INDEX 01 00:00:00\r\n";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // The mark U+FEFF is written as bytes in the order under test: FE FF for big-endian, FF FE
        // for little-endian.
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        const CueSheet sheet = Parsed(bytes);
        EXPECT_EQ(sheet.file, "caf\xC3\xA9.wav");
        ASSERT_EQ(sheet.tracks.size(), 1u);
        EXPECT_EQ(sheet.tracks[0].title, "\xE2\x99\xAB \xF0\x9F\x8E\xB5");
    }
}

// The values sit on both sides of each carry: 00:00:74 is frame 74 and 00:01:00 frame 75, while
// 99:59:74 is 449999 and 100:00:00 is 450000. Parts without leading zeros are read by value, so
// 1:2:3 is 62 * 75 + 3 = 4653.
TEST(CueSheet, TimesInCdFrames) {
    struct Case {
        const char* time;
        uint64_t frames;
    };
    const Case cases[] = {
        {"00:00:00", 0},
        {"00:00:74", 74},
        {"00:01:00", 75},
        {"00:59:74", Frames(0, 59, 74)},
        {"01:00:00", Frames(1, 0, 0)},
        {"99:59:74", Frames(99, 59, 74)},
        {"100:00:00", Frames(100, 0, 0)},  // minutes may exceed 99
        {"1234:05:06", Frames(1234, 5, 6)},
        {"1:2:3", Frames(1, 2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const CueSheet sheet =
            Parsed(std::string("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 ") + c.time + "\n");
        ASSERT_EQ(sheet.tracks.size(), 1u);
        EXPECT_EQ(sheet.tracks[0].start, c.frames);
    }
    // Back from frames to text, each part is padded to two digits, and minutes above 99 take a
    // third digit instead of being cut or turned into hours.
    EXPECT_EQ(FormatCueTime(0), "00:00:00");
    EXPECT_EQ(FormatCueTime(Frames(4, 0, 12)), "04:00:12");
    EXPECT_EQ(FormatCueTime(Frames(123, 59, 74)), "123:59:74");
}

// A sheet that must be refused. line is the one to be named, counted from 1, or 0 when the fault
// is something the whole sheet lacks and no single line can be blamed.
struct Refusal {
    const char* name;
    std::string text;
    int line;
    std::vector<std::string> words;  // each in the message
};

// Checks the line, fragments of the message and the text shown to the user. Only fragments are
// compared, so the rest of a message may be reworded without breaking the tests, but they are
// matched by case. ASSERT_TRUE leaves this function, so a sheet that is wrongly accepted also ends
// the run of the cases after it.
void ExpectRefusals(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ParseCueSheet(c.text);
        ASSERT_TRUE(std::holds_alternative<CueError>(result)) << c.text;
        const CueError& error = std::get<CueError>(result);
        EXPECT_EQ(error.line, c.line) << error.message;
        for (const std::string& word : c.words) {
            EXPECT_NE(error.message.find(word), std::string::npos)
                << "\"" << word << "\" is not in: " << error.message;
        }
        const std::string described = DescribeCueError(error);
        EXPECT_EQ(described, c.line == 0 ? error.message
                                         : "line " + std::to_string(c.line) + ": " + error.message);
    }
}

const std::string kHead = "FILE \"a.wav\" WAVE\n";               // line 1
const std::string kOne = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";  // lines 2 and 3
const std::string kTwo = "TRACK 02 AUDIO\nINDEX 01 00:10:00\n";  // lines 4 and 5

TEST(CueSheet, RefusesWhatADivideCannotCutOnItsLine) {
    ExpectRefusals({
        {"second FILE",
         kHead + kOne + "FILE \"b.wav\" WAVE\n" + kTwo,
         4,
         {"second FILE", "\"b.wav\"", "\"a.wav\"", "line 1"}},
        {"MP3", "FILE \"a.mp3\" MP3\n" + kOne, 1, {"\"a.mp3\"", "MP3", "only a WAVE file"}},
        {"BINARY", "REM x\nFILE \"a.bin\" BINARY\n" + kOne, 2, {"BINARY", "only a WAVE file"}},
        {"AIFF", "FILE a.aiff aiff\n" + kOne, 1, {"aiff", "only a WAVE file"}},
        {"FILE without a type", "FILE \"a b.wav\"\n" + kOne, 1, {"no type", "WAVE"}},
        {"FILE alone", "FILE\n" + kOne, 1, {"FILE needs"}},
        {"TRACK before FILE",
         "TITLE x\nTRACK 01 AUDIO\n" + kHead,
         2,
         {"TRACK 01", "before any FILE"}},
        {"data track",
         kHead + kOne + kTwo + "TRACK 03 MODE1/2352\nINDEX 01 00:20:00\n",
         6,
         {"TRACK 03 is MODE1/2352, a data track; only audio tracks can be cut from a WAVE "
          "file"}},
        {"mode 2", kHead + "TRACK 01 MODE2/2336\n", 2, {"TRACK 01 is MODE2/2336, a data track"}},
        {"CD+G", kHead + "TRACK 01 CDG\n", 2, {"TRACK 01 is CDG", "only audio tracks"}},
        {"other type", kHead + "TRACK 01 VIDEO\n", 2, {"VIDEO", "not an audio track"}},
        {"TRACK 00", kHead + "TRACK 00 AUDIO\n", 2, {"\"00\"", "01 to 99"}},
        {"TRACK 100", kHead + "TRACK 100 AUDIO\n", 2, {"\"100\"", "01 to 99"}},
        {"TRACK number not a number", kHead + "TRACK one AUDIO\n", 2, {"\"one\""}},
        {"TRACK without a type", kHead + "TRACK 01\n", 2, {"number and a type"}},
        {"track numbers decrease",
         kHead + kTwo + "TRACK 01 AUDIO\n",
         4,
         {"TRACK 01 follows TRACK 02", "increase"}},
        {"track number repeated",
         kHead + kOne + "TRACK 01 AUDIO\n",
         4,
         {"TRACK 01 follows TRACK 01"}},
        {"INDEX before TRACK",
         kHead + "INDEX 01 00:00:00\n" + kOne,
         2,
         {"INDEX 01", "before any TRACK"}},
        {"index number 100",
         kHead + "TRACK 01 AUDIO\nINDEX 100 00:00:00\n",
         3,
         {"\"100\"", "00 to 99"}},
        {"index number not a number", kHead + "TRACK 01 AUDIO\nINDEX x1 00:00:00\n", 3, {"\"x1\""}},
        {"INDEX without a time", kHead + "TRACK 01 AUDIO\nINDEX 01\n", 3, {"number and a time"}},
        {"track without INDEX 01",
         kHead + kOne + "TRACK 02 AUDIO\nINDEX 00 00:09:00\n" +
             "TRACK 03 AUDIO\nINDEX 01 00:20:00\n",
         4,
         {"TRACK 02 has no INDEX 01"}},
        {"last track without INDEX 01",
         kHead + kOne + "TRACK 02 AUDIO\nTITLE x\n",
         4,
         {"TRACK 02 has no INDEX 01"}},
        {"INDEX 00 after INDEX 01",
         kHead + kOne + kTwo + "INDEX 00 00:09:00\n",
         6,
         {"INDEX 00 comes after its INDEX 01 (line 5)"}},
        {"INDEX 00 later than INDEX 01",
         kHead + kOne + "TRACK 02 AUDIO\nINDEX 00 00:11:00\nINDEX 01 00:10:00\n",
         6,
         {"00:11:00", "00:10:00", "later"}},
        {"INDEX 00 before the previous track's start",
         kHead + "TRACK 01 AUDIO\nINDEX 01 00:05:00\nTRACK 02 AUDIO\nINDEX 00 00:04:00\n",
         5,
         {"00:04:00", "TRACK 01", "00:05:00", "out of order"}},
        {"second INDEX 01", kHead + kOne + "INDEX 01 00:01:00\n", 4, {"second INDEX 01", "line 3"}},
        {"second INDEX 00",
         kHead + "TRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 00 00:00:10\nINDEX 01 00:01:00\n",
         4,
         {"second INDEX 00"}},
        {"start equal to the previous",
         kHead + kOne + "TRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         5,
         {"TRACK 02 starts at 00:00:00", "TRACK 01 at 00:00:00", "out of order"}},
        {"start earlier than the previous",
         kHead + "TRACK 01 AUDIO\nINDEX 01 02:00:00\n" + "TRACK 02 AUDIO\nINDEX 01 01:59:74\n",
         5,
         {"TRACK 02 starts at 01:59:74", "TRACK 01 at 02:00:00", "out of order"}},
        {"unknown command", kHead + kOne + "  WIBBLE 12\n", 4, {"\"WIBBLE\"", "not a CUE sheet"}},
        {"TITLE without its closing quote",
         kHead + "TITLE \"Abc\n" + kOne,
         2,
         {"TITLE", "no closing"}},
        {"text after the closing quote",
         kHead + "PERFORMER \"A\" B\n" + kOne,
         2,
         {"PERFORMER", "after its closing quote"}},
        {"no FILE", "REM only a remark\n", 0, {"no FILE"}},
        {"empty sheet", "", 0, {"no FILE"}},
        {"no TRACK", kHead + "TITLE x\n", 0, {"no TRACK"}},
    });
}

// Seconds end at 59 and frames at 74, and both take at most two digits, so 00:000:00 is refused
// although its value would be zero. Minutes may be longer, but not without limit: ten digits are
// refused. An empty part, a sign, a fourth part or anything after the frames makes the time
// malformed too.
TEST(CueSheet, RefusesMalformedTimes) {
    std::vector<Refusal> cases;
    for (const char* time :
         {"00:60:00", "00:00:75", "00:99:99", "0000", "00:00", "1:2:3:4", "aa:bb:cc",
          "::", "00:00:", ":00:00", "00:000:00", "-1:00:00", "00:00:00.5", "1234567890:00:00"}) {
        // name keeps only a pointer, which stays good after this loop because the times are string
        // literals. The message has to repeat the time as it was typed, so that the user can find
        // it in the sheet.
        cases.push_back({time,
                         kHead + "TRACK 01 AUDIO\nINDEX 01 " + time + "\n",
                         3,
                         {std::string("INDEX 01 has the time \"") + time + "\"", "mm:ss:ff"}});
    }
    ExpectRefusals(cases);
}

// A piece starts at its track's INDEX 01, so the audio between INDEX 00 and INDEX 01 falls before
// that cut. For track 2 that is 18012 - 17890 = 122 frames, left at the end of piece 1. Cutting at
// INDEX 00 would put them in front of the song.
TEST(CuePieces, PregapsBelongToTheTrackBefore) {
    const auto pieces = PiecesOf(Parsed(kAlbum));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].number, 1);
    EXPECT_EQ(pieces[0].start, 0u);
    EXPECT_EQ(pieces[0].title, "Opening");
    EXPECT_EQ(pieces[1].number, 2);
    EXPECT_EQ(pieces[1].start, Frames(4, 0, 12));  // INDEX 01, not the INDEX 00 at 03:58:40
    EXPECT_EQ(pieces[1].performer, "The Band feat. Guest");
    EXPECT_EQ(pieces[2].number, 3);
    EXPECT_EQ(pieces[2].start, Frames(8, 12, 74));
    EXPECT_EQ(pieces[2].title, "Encore");
    EXPECT_EQ(pieces[2].performer, "The Band");
}

// Track 1 has no track before it to take the audio ahead of its INDEX 01, so that audio gets a
// piece of its own, numbered 0, and is not lost. Only INDEX 01 decides this: a single frame before
// it is enough, and with INDEX 01 at 0 there is no such piece.
TEST(CuePieces, AudioBeforeTrackOneIsPieceZero) {
    struct Case {
        const char* name;
        std::string trackOne;
        std::vector<int> numbers;
        std::vector<uint64_t> starts;
    };
    // Piece zero starts at 0 even when INDEX 00 is at one second, so the first second is kept as
    // well. Two seconds are 150 frames. Track 2 starts at 00:30:00, frame 2250, in each case,
    // whatever its INDEX 00 at 00:28:00 says.
    const Case cases[] = {
        {"INDEX 00 at 0, INDEX 01 at 2 s",
         "INDEX 00 00:00:00\nINDEX 01 00:02:00\n",
         {0, 1, 2},
         {0, Frames(0, 2, 0), Frames(0, 30, 0)}},
        {"INDEX 01 at 2 s alone",
         "INDEX 01 00:02:00\n",
         {0, 1, 2},
         {0, Frames(0, 2, 0), Frames(0, 30, 0)}},
        {"INDEX 00 later than 0",
         "INDEX 00 00:01:00\nINDEX 01 00:02:00\n",
         {0, 1, 2},
         {0, Frames(0, 2, 0), Frames(0, 30, 0)}},
        {"one frame", "INDEX 01 00:00:01\n", {0, 1, 2}, {0, 1, Frames(0, 30, 0)}},
        {"INDEX 00 and 01 both at 0",
         "INDEX 00 00:00:00\nINDEX 01 00:00:00\n",
         {1, 2},
         {0, Frames(0, 30, 0)}},
        {"INDEX 01 at 0", "INDEX 01 00:00:00\n", {1, 2}, {0, Frames(0, 30, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces = PiecesOf(
            Parsed("PERFORMER Band\n" + kHead + "TRACK 01 AUDIO\nTITLE One\n" + c.trackOne +
                   "TRACK 02 AUDIO\nTITLE Two\nINDEX 00 00:28:00\nINDEX 01 00:30:00\n"));
        // Whole lists are compared, so a piece too many or too few is seen as well as a wrong
        // number or start.
        std::vector<int> numbers;
        std::vector<uint64_t> starts;
        for (const CuePiece& piece : pieces) {
            numbers.push_back(piece.number);
            starts.push_back(piece.start);
        }
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(starts, c.starts);
        // No TRACK stands behind piece zero, so it has no title, while the performer comes from
        // the sheet. The title One must stay with the piece after it, which shows that the extra
        // piece did not shift the tracks' texts.
        if (!pieces.empty() && pieces[0].number == 0) {
            EXPECT_EQ(pieces[0].title, "");
            EXPECT_EQ(pieces[0].performer, "Band");
            EXPECT_EQ(pieces[1].title, "One");
        }
    }
}

}  // namespace
}  // namespace clipwerk::cli

namespace clipwerk::cli {
namespace {

// A FLAC image's sheet from a Japanese ripper: the FILE is the FLAC, the text code page 932.
const std::string kShiftJisSheet =
    "PERFORMER \"\x93\xFA\x96\x7B\"\r\n"  // 日本
    "TITLE \"\x83\x5C\x83\x8D\"\r\n"      // ソロ
    "FILE \"album.flac\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n"
    "    TITLE \"\x95\x5C\x8E\xA6\"\r\n"  // 表示
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n"
    "    PERFORMER \"\xB1\xB2\"\r\n"  // ｱｲ
    "    INDEX 01 00:10:00\r\n";

// Runs the full way from bytes to pieces: decoding, parsing and dividing. A charset that reads
// well by itself could still spoil a sheet if its bytes were taken for quotes or line ends, and
// that would show here.
TEST(CueSheet, SheetsAsRippersWriteThem) {
    // charset is what the caller tells the parser and read what the sheet reports afterwards.
    // title1 and performer are those of the first piece, performer2 that of the second, and album
    // is expected on both.
    struct Case {
        const char* name;
        std::string text;
        std::optional<Charset> charset;
        std::string file, album, performer, title1, performer2;
        Charset read;
        bool guessed;
    };
    // The sheet's Shift-JIS texts as UTF-8. The half-width letters of the last one take one byte
    // each in Shift-JIS and three here.
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string solo = "\xE3\x82\xBD\xE3\x83\xAD";
    const std::string hyouji = "\xE8\xA1\xA8\xE7\xA4\xBA";
    const std::string ai = "\xEF\xBD\xB1\xEF\xBD\xB2";
    std::string utf16;
    for (const char c : std::string("title \"Caf\xE9\"\nfile album.flac flac\ntrack 01 audio\n"
                                    "index 01 00:00:00\ntrack 02 audio\nindex 01 00:10:00\n")) {
        // A zero byte after each character makes UTF-16LE. This works for é as well, because its
        // Latin-1 byte E9 is also its code point, U+00E9.
        utf16 += std::string{c, '\0'};
    }
    // The guessed case shows the price of not telling the charset: 83 5C, one letter in Shift-JIS,
    // becomes ƒ and a backslash. The sheet still parses, as its quotes and commands are plain
    // ASCII, so charsetGuessed is the one hint that the names may be wrong. The UTF-16 sheet names
    // no performer and no track title, so those stay empty.
    const Case cases[] = {
        {"Shift-JIS told", kShiftJisSheet, Charset::kShiftJis, "album.flac", solo, nihon, hyouji,
         ai, Charset::kShiftJis, false},
        {"Shift-JIS guessed", kShiftJisSheet, std::nullopt, "album.flac",
         "\xC6\x92\\\xC6\x92\xC2\x8D", "\xE2\x80\x9C\xC3\xBA\xE2\x80\x93{",
         "\xE2\x80\xA2\\\xC5\xBD\xC2\xA6", "\xC2\xB1\xC2\xB2", Charset::kWindows1252, true},
        // Lower-case keywords, a FLAC type, UTF-16 without a byte order mark (é is U+00E9).
        {"UTF-16LE without a mark", utf16, std::nullopt, "album.flac", "Caf\xC3\xA9", "", "", "",
         Charset::kUtf16Le, false},
        {"UTF-16LE told", utf16, Charset::kUtf16Le, "album.flac", "Caf\xC3\xA9", "", "", "",
         Charset::kUtf16Le, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ParseCueSheet(c.text, c.charset);
        // The text after the assertion is built only when it fails. The result then holds a
        // CueError, so std::get does not throw.
        ASSERT_TRUE(std::holds_alternative<CueSheet>(result))
            << DescribeCueError(std::get<CueError>(result));
        const CueSheet& sheet = std::get<CueSheet>(result);
        EXPECT_EQ(c.file, sheet.file);
        EXPECT_EQ(c.read, sheet.charset);
        EXPECT_EQ(c.guessed, sheet.charsetGuessed);
        // Each piece carries the sheet's title as its album, so what is written for a piece needs
        // no look back at the sheet.
        const auto pieces = PiecesOf(sheet);
        ASSERT_EQ(2u, pieces.size());
        EXPECT_EQ(c.album, pieces[0].album);
        EXPECT_EQ(c.album, pieces[1].album);
        EXPECT_EQ(c.performer, pieces[0].performer);
        EXPECT_EQ(c.title1, pieces[0].title);
        EXPECT_EQ(c.performer2, pieces[1].performer);
    }
}

TEST(CueSheet, TextNotOfTheToldCharsetIsRefusedOnItsLine) {
    const auto result =
        ParseCueSheet("FILE a.wav WAVE\nTRACK 01 AUDIO\nTITLE \"\x85\x40\"\n", Charset::kShiftJis);
    ASSERT_TRUE(std::holds_alternative<CueError>(result));
    EXPECT_EQ(
        "line 3: this line is not Shift-JIS text; give the sheet's charset with "
        "--cue-charset",
        DescribeCueError(std::get<CueError>(result)));
    const auto utf8 = ParseCueSheet("FILE a.wav WAVE\r\nTITLE \"Caf\xE9\"\r\n", Charset::kUtf8);
    ASSERT_TRUE(std::holds_alternative<CueError>(utf8));
    EXPECT_EQ(2, std::get<CueError>(utf8).line);
}

}  // namespace
}  // namespace clipwerk::cli
