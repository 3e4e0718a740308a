// CUE sheets as rippers write them, through the command: a FILE of another name (the FLAC the
// WAVE was decoded from, another case), a byte order mark, CR LF and lower-case keywords,
// Shift-JIS and UTF-16 text, the note for a sheet guessed to be Windows-1252, and the album and
// the disc's performer in names. And times in CD frames as shntool and cuebreakpoints write them.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/child_output.h"

namespace clipwerk::test {
namespace {

struct SheetRun {
    const char* name;
    std::string sheet;               // its bytes
    std::vector<std::string> args;   // after divide album.wav --cue album.cue
    std::vector<std::string> files;  // the two tracks' names
    std::string says;                // a line of standard output, or empty
    std::string saysNot;             // what standard output must not hold
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside the struct. Without
// it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const SheetRun& value, std::ostream* out) { *out << value.name; }

std::string Sheet(const std::string& file, const std::string& head = "",
                  const std::string& secondPerformer = "") {
    return head + "FILE \"" + file +
           "\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    TITLE \"Two\"\n" +
           (secondPerformer.empty() ? "" : "    PERFORMER \"" + secondPerformer + "\"\n") +
           "    INDEX 01 00:10:00\n";
}

// Writes each 16-bit unit as two bytes and adds no byte order mark, so callers put one in front
// where a case needs it. U+266B comes out as 26 6B big-endian and 6B 26 little-endian. ASCII
// letters give a zero byte, which survives because the pieces are joined as std::string and not as
// C strings.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// The second title lies outside the 16-bit range, so it is stored as the surrogate pair D83C DFB5.
// Reading it as one character must give the four UTF-8 bytes F0 9F 8E B5 in the expected file
// name, where treating each unit as a character would not.
const std::u16string kUtf16Sheet =
    u"FILE \"album.wav\" WAVE\r\nTRACK 01 AUDIO\r\nTITLE \"\u266B caf\u00E9\"\r\n"
    u"INDEX 01 00:00:00\r\nTRACK 02 AUDIO\r\nTITLE \"\U0001F3B5\"\r\nINDEX 01 00:10:00\r\n";

// 表示 and ソロ in code page 932: their second bytes are backslashes.
const std::string kShiftJis =
    "TITLE \"\x83\x5C\x83\x8D\"\r\nFILE \"album.flac\" WAVE\r\nTRACK 01 AUDIO\r\n"
    "TITLE \"\x95\x5C\x8E\xA6\"\r\nINDEX 01 00:00:00\r\nTRACK 02 AUDIO\r\nINDEX 01 00:10:00\r\n";

// Expected on standard output when kShiftJis is read with no charset given. That case names its
// files by number alone, so it does not depend on what the wrongly decoded titles look like.
const char kGuessNote[] =
    "album.cue: not UTF-8, so read as Windows-1252; if its names look wrong, give its charset "
    "(--cue-charset Shift-JIS, for one)";

// Adds the parameter to the Cli fixture for the table only. The tests further down use Cli
// directly with TEST_F and need no parameter.
class CliCueSheets : public Cli, public ::testing::WithParamInterface<SheetRun> {};

TEST_P(CliCueSheets, CutTheSourceGivenAndNameTheTracksAsTheSheetMeans) {
    const SheetRun& param = GetParam();
    const std::string source = Source("album.wav", 20);
    WriteFile(dir_.File("album.cue"), Bytes(param.sheet.begin(), param.sheet.end()));
    std::vector<std::string> args = {"divide", "album.wav", "--cue", "album.cue"};
    args.insert(args.end(), param.args.begin(), param.args.end());
    const CommandResult result = Run(args);
    ASSERT_EQ(0, result.status) << result.err;
    // Stops the test before files[0] and files[1] are read, should a row list fewer names.
    ASSERT_EQ(2u, param.files.size());
    ExpectPiece(dir_.File(param.files[0]), 0, 10 * kRate);
    ExpectPiece(dir_.File(param.files[1]), 10 * kRate, 10 * kRate);
    if (!param.says.empty()) {
        EXPECT_NE(std::string::npos, result.out.find(param.says)) << result.out;
    }
    // The guard is needed: an empty string is found at position 0 of any text, so a row that
    // forbids nothing would fail without it.
    if (!param.saysNot.empty()) {
        EXPECT_EQ(std::string::npos, result.out.find(param.saysNot)) << result.out;
    }
}

const std::string kFlacNote =
    "album.cue, line 1: the sheet names \"album.flac\"; its tracks are cut "
    "from ";

// Only the sheet that names album.wav exactly must give no note; a difference in case alone
// already gives one. In the patterns %a is the disc's title, %p the performer, %n the number and
// %t the title. A track without a performer takes the disc's, a disc without a title becomes
// "Unknown Album", and "Best: Of" becomes "Best_ Of" in a file name. Big-endian UTF-16 has to be
// recognised with neither mark nor option. The row names become test names, so they must be unique
// and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Sheets, CliCueSheets,
    ::testing::Values(
        SheetRun{"TheFlacOfAnImage",
                 Sheet("album.flac"),
                 {},
                 {"01 - One.wav", "02 - Two.wav"},
                 kFlacNote,
                 ""},
        SheetRun{"AnotherCase",
                 Sheet("Album.WAV"),
                 {},
                 {"01 - One.wav", "02 - Two.wav"},
                 "album.cue, line 1: the sheet names \"Album.WAV\"; its tracks are cut from ",
                 ""},
        SheetRun{"ARenamedCopyElsewhere",
                 Sheet("../old/rip 1999.wav"),
                 {},
                 {"01 - One.wav", "02 - Two.wav"},
                 "the sheet names \"../old/rip 1999.wav\"",
                 ""},
        SheetRun{"TheSourcesOwnName",
                 Sheet("album.wav"),
                 {},
                 {"01 - One.wav", "02 - Two.wav"},
                 "",
                 "the sheet names"},
        SheetRun{"BomCrLfAndLowerCase",
                 "\xEF\xBB\xBF"
                 "performer \"Band\"\r\ntitle \"Disc\"\r\nfile album.flac wave\r\n"
                 "track 01 audio\r\ntitle \"One\"\r\nindex 01 00:00:00\r\ntrack 02 audio\r\n"
                 "title Two\r\nindex 01 00:10:00\r\n",
                 {"-o", "%a - %p - %n %t.wav"},
                 {"Disc - Band - 01 One.wav", "Disc - Band - 02 Two.wav"},
                 "album.cue, line 3: the sheet names \"album.flac\"",
                 "Windows-1252"},
        SheetRun{"TheDiscsPerformerAndTitle",
                 Sheet("album.wav", "PERFORMER \"The Band\"\nTITLE \"Best: Of\"\n", "A Guest"),
                 {"-o", "%a - %n %p - %t.wav"},
                 {"Best_ Of - 01 The Band - One.wav", "Best_ Of - 02 A Guest - Two.wav"},
                 "",
                 ""},
        SheetRun{"NoDiscTitle",
                 Sheet("album.wav"),
                 {"-o", "%a %n.wav"},
                 {"Unknown Album 01.wav", "Unknown Album 02.wav"},
                 "",
                 ""},
        SheetRun{"ShiftJisTold",
                 kShiftJis,
                 {"--cue-charset", "Shift-JIS", "-o", "%a %n %t.wav"},
                 {"\xE3\x82\xBD\xE3\x83\xAD 01 \xE8\xA1\xA8\xE7\xA4\xBA.wav",
                  "\xE3\x82\xBD\xE3\x83\xAD 02 Track 02.wav"},
                 "album.cue, line 2: the sheet names \"album.flac\"",
                 "Windows-1252"},
        SheetRun{
            "ShiftJisGuessed", kShiftJis, {"-o", "%n.wav"}, {"01.wav", "02.wav"}, kGuessNote, ""},
        SheetRun{"Utf16LeWithItsMark",
                 "\xFF\xFE" + Utf16(kUtf16Sheet, false),
                 {},
                 {"01 - \xE2\x99\xAB caf\xC3\xA9.wav", "02 - \xF0\x9F\x8E\xB5.wav"},
                 "",
                 "Windows-1252"},
        SheetRun{"Utf16BeWithoutAMark",
                 Utf16(kUtf16Sheet, true),
                 {},
                 {"01 - \xE2\x99\xAB caf\xC3\xA9.wav", "02 - \xF0\x9F\x8E\xB5.wav"},
                 "",
                 ""},
        SheetRun{"Utf16LeToldWithoutAMark",
                 Utf16(kUtf16Sheet, false),
                 {"--cue-charset", "utf-16le"},
                 {"01 - \xE2\x99\xAB caf\xC3\xA9.wav", "02 - \xF0\x9F\x8E\xB5.wav"},
                 "",
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The same sheet as rippers write it in other ways is cut byte for byte as shntool split -f cuts
// its plain form (shntool reads neither a byte order mark nor lower-case keywords nor charsets).
// Its times fall on the library's blocks of whole milliseconds.
TEST_F(Cli, SheetsAsRippersWriteThemCutAsShntoolCutsThePlainSheet) {
    // Kept to ASCII, so the same bytes are also valid Shift-JIS and each character widens to one
    // UTF-16 unit. Track 2 starts at 5 s and 24 CD frames, which is 399 CD frames or 5.32 s, and
    // track 3 at 12 s and 48, or 12.64 s.
    const std::string plain =
        "PERFORMER \"Band\"\r\nFILE \"album.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n"
        "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:04:00\r\n"
        "    INDEX 01 00:05:24\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:12:48\r\n";
    Source("album.wav", 20);
    // Has a name of its own because album.cue is rewritten for every case below, while shntool's
    // split of this sheet is made once and serves them all.
    WriteFile(dir_.File("plain.cue"), Bytes(plain.begin(), plain.end()));
    // A separate folder, so that listing it finds shntool's pieces and nothing else.
    std::filesystem::create_directory(dir_.File("shn"));
    const ChildRun shntool = RunChild({"shntool", "split", "-q", "-f", dir_.File("plain.cue"), "-d",
                                       dir_.File("shn"), "-o", "wav", dir_.File("album.wav")},
                                      true);
    ASSERT_TRUE(shntool.started && shntool.status == 0) << shntool.output;
    std::vector<std::string> theirs;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.File("shn"))) {
        theirs.push_back(entry.path().string());
    }
    // A directory is listed in no particular order. The comparison pairs piece i with our track i
    // + 1, so the paths must be sorted first.
    std::sort(theirs.begin(), theirs.end());
    // Three files and not four: the INDEX 00 of track 2 makes no piece of its own.
    ASSERT_EQ(3u, theirs.size());

    std::string lower = plain;
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF. Titles are lowered along with the keywords, which does no harm here, as the output
    // is named by number.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Copies each char into one UTF-16 unit, which is a correct conversion only while the sheet is
    // plain ASCII.
    std::u16string wide(plain.begin(), plain.end());
    const struct {
        const char* name;
        std::string sheet;
        std::vector<std::string> args;
    } cases[] = {
        {"plain", plain, {}},
        {"a byte order mark and lower case", "\xEF\xBB\xBF" + lower, {}},
        {"UTF-16LE with its mark", "\xFF\xFE" + Utf16(wide, false), {}},
        {"UTF-16BE told", Utf16(wide, true), {"--cue-charset", "UTF-16BE"}},
        {"Shift-JIS told", plain, {"--cue-charset", "cp932"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_.File("album.cue"), Bytes(c.sheet.begin(), c.sheet.end()));
        // Every case writes the same ours-01 to ours-03, hence -f. Pieces of the case before are
        // still there, so the status check below is what keeps a failed run from being judged by
        // them.
        std::vector<std::string> args = {"divide", "album.wav",   "--cue", "album.cue",
                                         "-o",     "ours-%n.wav", "-f",    "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandResult result = Run(args);
        ASSERT_EQ(0, result.status) << result.err;
        for (size_t i = 0; i < theirs.size(); ++i) {
            const IndependentRead their = ReadIndependently(theirs[i]);
            // The zero is part of the literal, so this name fits tracks 1 to 9 only.
            const IndependentRead our =
                ReadIndependently(dir_.File("ours-0" + std::to_string(i + 1) + ".wav"));
            ASSERT_TRUE(their.ok && our.ok) << their.error << our.error;
            EXPECT_EQ(their.audio.size(), our.audio.size()) << i;
            // Compared inside EXPECT_TRUE so that a mismatch does not print the whole audio; the
            // line before reports differing sizes.
            EXPECT_TRUE(their.audio == our.audio) << i;
        }
    }
}

TEST_F(Cli, SheetsTheCommandCannotReadAreRefusedInWords) {
    Source("album.wav", 20);
    const struct {
        std::string sheet;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {Sheet("album.wav"),
         {"--cue-charset", "EUC-JP"},
         2,
         "clipwerk: --cue-charset 'EUC-JP': give one of UTF-8, Windows-1252, Shift-JIS, UTF-16, "
         "UTF-16LE, UTF-16BE\n"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nTITLE \"Caf\xE9\"\nINDEX 01 00:00:00\n",
         {"--cue-charset", "UTF-8"},
         1,
         "clipwerk: album.cue, line 3: this line is not UTF-8 text; give the sheet's charset with "
         "--cue-charset\n"},
        {Sheet("album.wav") + "FILE \"album.flac\" WAVE\nTRACK 03 AUDIO\nINDEX 01 00:15:00\n",
         {},
         1,
         "clipwerk: album.cue, line 8: a second FILE, \"album.flac\": a divide cuts one file, and "
         "this sheet already named \"album.wav\" on line 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        WriteFile(dir_.File("album.cue"), Bytes(c.sheet.begin(), c.sheet.end()));
        std::vector<std::string> args = {"divide", "album.wav", "--cue", "album.cue"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandResult result = Run(args);
        EXPECT_EQ(c.status, result.status);
        // Position 0 means that standard error must begin with the message, not merely contain it.
        EXPECT_EQ(0u, result.err.find(c.err)) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir_.File("01 - One.wav")));
    }
}

// Times in CD frames cut where shntool's m:ss.ff says, the decimal m:ss.xx where it said before;
// both chosen to fall on whole milliseconds of whole blocks, where every cut is exact.
TEST_F(Cli, CdFrameTimesCutWhereShntoolsTimesSay) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string list;  // for -T list.txt, or empty
        // Positions in sample frames where one piece ends and the next begins, without the start
        // and the end of the source.
        std::vector<uint64_t> cuts;
    };
    // The same digits mean two things. As CD frames, 0:05.24 is 5 * 75 + 24 = 399 CD frames of 588
    // sample frames, so 234612; as a decimal it is 5.24 s * 44100 = 231084. The suffix marks a
    // single time, and --cd-frames changes the reading for both -t and a list. A length of 405cd
    // is 405 * 588 = 238140, with the rest left as one second piece.
    const Case cases[] = {
        {"suffix", {"-t", "0:05.24cd,0:12.48cd"}, "", {234612, 557424}},
        {"decimal", {"-t", "0:05.24,0:12.48"}, "", {231084, 550368}},
        {"bare CD frames", {"-l", "405cd"}, "", {238140}},
        {"cuebreakpoints' list",
         {"--cd-frames", "-T", "list.txt"},
         "0:05.24\n0:12.48\n",
         {234612, 557424}},
        {"the option and -t", {"--cd-frames", "-t", "0:05.24"}, "", {234612}},
        {"the list without it", {"-T", "list.txt"}, "0:05.24\n0:12.48\n", {231084, 550368}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source("album.wav", 20);
        WriteFile(dir_.File("list.txt"), Bytes(c.list.begin(), c.list.end()));
        std::vector<std::string> args = {"divide", "album.wav", "-o", "cut-%d.wav", "-f", "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandResult result = Run(args);
        ASSERT_EQ(0, result.status) << result.err;
        uint64_t first = 0;
        // One round more than there are cuts, since n cuts make n + 1 pieces and the last runs to
        // the end of the source. For 405cd the pieces are 0 to 238140 and then the remaining
        // 643860 of 882000 sample frames.
        for (size_t i = 0; i <= c.cuts.size(); ++i) {
            const uint64_t end = i < c.cuts.size() ? c.cuts[i] : 20 * kRate;
            ExpectPiece(dir_.File("cut-" + std::to_string(i + 1) + ".wav"), first, end - first);
            first = end;
        }
    }
}

TEST_F(Cli, CdFrameTimesThatAreNoneAreRefusedInWords) {
    Source("album.wav", 20);
    // Holds 0:06.250 and a newline. Three decimals are a time in milliseconds, which --cd-frames
    // does not accept.
    WriteFile(dir_.File("list.txt"), Bytes{'0', ':', '0', '6', '.', '2', '5', '0', '\n'});
    // A bad time on the command line gives status 2, the same time inside a list file gives 1 and
    // is reported with the file's name and line. CD frames take two digits, so 4:30.5cd is refused
    // rather than read as 5 or 50. The advice in the message also changes once --cd-frames is
    // given.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-t", "4:30.5cd"},
         2,
         "clipwerk: --at '4:30.5cd': give milliseconds (3000), seconds (90.5s), frames (123456f) "
         "or times (1:30, 1:30.250; in CD frames 4:30.50cd), separated by commas\n"},
        {{"--cd-frames", "-t", "0:06.250"},
         2,
         "clipwerk: --at '0:06.250': give milliseconds (3000), seconds (90.5s), frames (123456f) "
         "or times (1:30, 1:30.250, with --cd-frames two decimals of CD frames below 75), "
         "separated by commas\n"},
        {{"--cd-frames", "-T", "list.txt"},
         1,
         "list.txt, line 1: '0:06.250' is no length or time: give milliseconds (3000), seconds "
         "(90.5s), frames (123456f) or a time (1:30.250, with --cd-frames two decimals of CD "
         "frames below 75)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> args = {"divide", "album.wav", "-o", "cut-%d.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandResult result = Run(args);
        EXPECT_EQ(c.status, result.status);
        // Looks anywhere in standard error, because the text expected for the list starts at the
        // file's name and not at the beginning of the message.
        EXPECT_NE(std::string::npos, result.err.find(c.err)) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir_.File("cut-1.wav")));
    }
}

}  // namespace
}  // namespace clipwerk::test
