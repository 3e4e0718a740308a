// The ways of asking for pieces, run as a user runs them: cut points, a length for every piece,
// equal parts, lists from a file and from standard input, seconds and frames. Each row's pieces
// are checked frame by frame against the source's audio by sox and Python's wave module, and the
// largest distance of any cut from its asked place is under half a frame.
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

// Table-driven runs of the divide command on a source of ten seconds, 441000 frames. One table
// holds ways of asking for pieces that must succeed: the test walks the outputs in order with a
// running frame count, so that each piece has to start where the one before it ended. The other
// holds requests that must fail, checked by exit status, by words in the error text and by the
// absence of outputs. A last test compares the folder's content before and after a dry run.
struct PlanCase {
    const char* name;
    std::vector<std::string> args;  // after "divide source.wav"
    // Empty when the row's args carry a -o pattern; the pieces are then looked for as p1.wav,
    // p2.wav and so on.
    std::vector<std::string> outputs;
    // Must add up to the whole source, 441000 frames.
    std::vector<uint64_t> frames;  // each piece's
    // One entry fewer than there are pieces, since the end of the last piece is the end of the
    // source and no cut.
    std::vector<double> asked;     // the asked cut places, in frames
    double largestMiss;            // in frames
    // Must not be null: the test reads its first character to see whether the row has a list.
    const char* listFile = "";     // the text of list.txt, when the row uses one
    // Has an effect only in a row that sets listFile too.
    bool listOnStdin = false;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const PlanCase& value, std::ostream* out) { *out << value.name; }

class CliPlans : public Cli, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(CliPlans, PiecesLandOnTheirAskedFrames) {
    const PlanCase& param = GetParam();
    Source();
    if (*param.listFile != '\0') {
        const std::string text = param.listFile;
        WriteFile(dir_.File("list.txt"), Bytes(text.begin(), text.end()));
        if (param.listOnStdin) {
            // The list reaches the command as its standard input, so the row's own argument is -
            // and not the file's name.
            options_.stdinFile = dir_.File("list.txt");
        }
    }
    std::vector<std::string> args = {"divide", "source.wav", "--no-progress"};
    args.insert(args.end(), param.args.begin(), param.args.end());
    args.insert(args.end(), param.outputs.begin(), param.outputs.end());
    const CommandResult result = Run(args);
    ASSERT_EQ(0, result.status) << result.err;
    // Guards the table itself: with an entry missing from asked, the loop below would skip that
    // cut without a word.
    ASSERT_EQ(param.frames.size(), param.asked.size() + 1);
    uint64_t first = 0;
    double largest = 0;
    for (size_t i = 0; i < param.frames.size(); ++i) {
        // A row with named outputs has as many names as pieces. A pattern row has none, so the
        // sizes differ and the name is built from the piece's number, counted from 1.
        const std::string name = param.outputs.size() == param.frames.size()
                                     ? param.outputs[i]
                                     : "p" + std::to_string(i + 1) + ".wav";
        // Here first is still the start of this piece; it moves on only after the checks of the
        // report's line.
        ExpectPiece(dir_.File(name), first, param.frames[i]);
        // The frames are shown beside a duration that is no whole number of milliseconds.
        const std::string frames = " (" + std::to_string(param.frames[i]) + " frames)\n";
        const size_t line = result.out.find(dir_.File(name) + "  ");
        ASSERT_NE(std::string::npos, line) << result.out;
        // Both sides are truth values, so the frame count must end the line when the duration is
        // no whole number of milliseconds and must be absent otherwise. 147000 * 1000 leaves 14700
        // when divided by 44100, so that piece shows it; 154350 frames are exactly 3500 ms and do
        // not. The text compared includes the newline, hence the + 1 in its start.
        EXPECT_EQ(param.frames[i] * 1000 % kRate != 0,
                  result.out.compare(result.out.find('\n', line) - frames.size() + 1, frames.size(),
                                     frames) == 0)
            << result.out;
        first += param.frames[i];
        // By now first is the end of piece i, which is the place of cut i. The last piece ends at
        // no asked cut and is left out.
        if (i < param.asked.size()) {
            largest = std::max(largest, std::fabs(double(first) - param.asked[i]));
        }
    }
    EXPECT_EQ(uint64_t{kRate} * 10, first);
    // Exact equality of doubles holds here because the frame counts and the asked places are whole
    // numbers that a double stores without rounding.
    EXPECT_EQ(param.largestMiss, largest);
    // No piece beyond the plan's.
    EXPECT_FALSE(FileExists(dir_.File("p" + std::to_string(param.frames.size() + 1) + ".wav")));
}

const std::vector<std::string> kThree = {"a.wav", "b.wav", "c.wav"};
const std::vector<std::string> kPattern = {"-o", "p%d.wav"};

// The expected frames follow from 44100 frames a second. In the first row 3.5 s is frame 154350
// and 5.75 s is frame 253575, so the pieces hold 154350, 253575 - 154350 = 99225 and 441000 -
// 253575 = 187425 frames. A bare number counts milliseconds, so 2500 is 110250 frames, and an f
// marks frames.
INSTANTIATE_TEST_SUITE_P(
    Ways, CliPlans,
    ::testing::Values(
        PlanCase{.name = "CutPointsInSecondsAndClockTime",
                 .args = {"-t", "3.5s,0:05.75"},
                 .outputs = kThree,
                 .frames = {154350, 99225, 187425},
                 .asked = {154350, 253575},
                 .largestMiss = 0},
        PlanCase{.name = "CutPointsInFramesAndMilliseconds",
                 .args = {"--at", "44100f,2500"},
                 .outputs = kThree,
                 .frames = {44100, 66150, 330750},
                 .asked = {44100, 110250},
                 .largestMiss = 0},
        PlanCase{.name = "LengthsInFrames",
                 .args = {"-l", "44100f,88200f"},
                 .outputs = kThree,
                 .frames = {44100, 88200, 308700},
                 .asked = {44100, 132300},
                 .largestMiss = 0},
        PlanCase{.name = "EveryThreeSeconds",
                 .args = {"--every", "3s", "-o", "p%d.wav"},
                 .outputs = {},
                 .frames = {132300, 132300, 132300, 44100},
                 .asked = {132300, 264600, 396900},
                 .largestMiss = 0},
        // 2.5 s is no whole number of 4-frame blocks at 44.1 kHz: cut exactly all the same.
        PlanCase{.name = "EveryLengthOffTheBlocks",
                 .args = {"--every", "2500", "-o", "p%d.wav"},
                 .outputs = {},
                 .frames = {110250, 110250, 110250, 110250},
                 .asked = {110250, 220500, 330750},
                 .largestMiss = 0},
        PlanCase{.name = "EqualParts",
                 .args = {"--parts", "3"},
                 .outputs = kThree,
                 .frames = {147000, 147000, 147000},
                 .asked = {147000, 294000},
                 .largestMiss = 0},
        PlanCase{.name = "LengthsFromAFile",
                 .args = {"-L", "list.txt"},
                 .outputs = kThree,
                 .frames = {88200, 154350, 198450},
                 .asked = {88200, 242550},
                 .largestMiss = 0,
                 .listFile = "# intro, then the first song\n2000\r\n\n3.5s\n"},
        PlanCase{.name = "LengthsFromStandardInput",
                 .args = {"--lengths-from", "-"},
                 .outputs = kThree,
                 .frames = {88200, 154350, 198450},
                 .asked = {88200, 242550},
                 .largestMiss = 0,
                 .listFile = "2000\n3.5s\n",
                 .listOnStdin = true},
        PlanCase{.name = "CutPointsFromAFile",
                 .args = {"-T", "list.txt", "-o", "p%d.wav"},
                 .outputs = {},
                 .frames = {44100, 44100, 352800},
                 .asked = {44100, 88200},
                 .largestMiss = 0,
                 .listFile = "1s\n2s\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// In these rows status 2 goes with a command line that does not fit together, and status 1 with
// cut points or a list that cannot be used.
struct RefusalCase {
    const char* name;
    // Unlike in PlanCase, the output names are part of these arguments.
    std::vector<std::string> args;  // after "divide source.wav"
    int status;
    // Searched for within the error text, so a row may give just the part that matters.
    const char* words;
    const char* listFile = "";
};

void PrintTo(const RefusalCase& value, std::ostream* out) { *out << value.name; }

class CliPlanRefusals : public Cli, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CliPlanRefusals, NameTheCauseAndWriteNothing) {
    const RefusalCase& param = GetParam();
    Source();
    if (*param.listFile != '\0') {
        const std::string text = param.listFile;
        WriteFile(dir_.File("list.txt"), Bytes(text.begin(), text.end()));
    }
    std::vector<std::string> args = {"divide", "source.wav"};
    args.insert(args.end(), param.args.begin(), param.args.end());
    const CommandResult result = Run(args);
    EXPECT_EQ(param.status, result.status);
    EXPECT_NE(std::string::npos, result.err.find(param.words)) << result.err;
    // The rows name their outputs from a.wav, b.wav and c.wav, or use a pattern whose first piece
    // would be p1.wav.
    for (const char* name : {"a.wav", "b.wav", "c.wav", "p1.wav"}) {
        EXPECT_FALSE(FileExists(dir_.File(name))) << name;
    }
}

// The numbers in the messages can be worked out: 0:12 is 12 * 44100 = 529200 frames, behind the
// source's 441000, and 0.00001 s is 0.441 of a frame, under the half frame that a piece needs. The
// words for the missing list stop before the cause, which is left unchecked.
INSTANTIATE_TEST_SUITE_P(
    Ways, CliPlanRefusals,
    ::testing::Values(
        RefusalCase{.name = "CutPointsOutOfOrder",
                    .args = {"-t", "5s,4s", "a.wav", "b.wav", "c.wav"},
                    .status = 1,
                    .words = "the cut points must grow: 4.000 s comes after 5.000 s"},
        RefusalCase{
            .name = "CutBehindTheEnd",
            .args = {"-t", "5s,0:12", "a.wav", "b.wav", "c.wav"},
            .status = 1,
            .words = "b.wav: its end, asked at 529200 frames (12.000 s), is not before the end of "
                     "the source, 441000 frames (10.000 s)"},
        RefusalCase{
            .name = "ACutNearerTheStartThanAFrame",
            .args = {"-t", "0.00001s", "a.wav", "b.wav"},
            .status = 1,
            .words = "a.wav: this piece would hold no audio: it begins at frame 0 and its end is "
                     "asked at about 0 frames (0.000 s), nearer its start than half a frame"},
        RefusalCase{.name = "ACutAtTheStart",
                    .args = {"-t", "0", "a.wav", "b.wav"},
                    .status = 1,
                    .words = "its end is asked at 0 frames (0.000 s), where it begins"},
        RefusalCase{
            .name = "CutPointsAndOutputsDoNotFit",
            .args = {"-t", "5s", "a.wav", "b.wav", "c.wav"},
            .status = 2,
            .words = "the cut points make 2 pieces of this source, but 3 outputs are named: give 2 "
                     "outputs or -o PATTERN"},
        RefusalCase{.name = "TwoWaysAtOnce",
                    .args = {"-t", "5s", "--parts", "2", "a.wav", "b.wav"},
                    .status = 2,
                    .words = "give one of"},
        RefusalCase{
            .name = "NoWay", .args = {"a.wav"}, .status = 2, .words = "divide needs the pieces"},
        RefusalCase{.name = "ZeroParts",
                    .args = {"--parts", "0", "-o", "p%d.wav"},
                    .status = 2,
                    .words = "--parts takes"},
        RefusalCase{.name = "BadLineInAList",
                    .args = {"-L", "list.txt", "a.wav", "b.wav"},
                    .status = 1,
                    .words = "list.txt, line 2: 'three' is no length or time",
                    .listFile = "1000\nthree\n"},
        RefusalCase{.name = "EmptyList",
                    .args = {"-L", "list.txt", "a.wav"},
                    .status = 1,
                    .words = "list.txt: it holds no length or time",
                    .listFile = "# nothing\n"},
        RefusalCase{.name = "MissingList",
                    .args = {"-L", "missing.txt", "a.wav"},
                    .status = 1,
                    .words = "missing.txt: cannot read it: "}),
    [](const auto& info) { return std::string(info.param.name); });

// Every file of the folder with its bytes, but the command's own output streams.
std::map<std::string, Bytes> FolderListing(const std::string& folder) {
    // Sorted by name, so two listings compare equal whatever order the directory iterator gives.
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The listing before the run and the one after it would differ by these streams alone,
        // even if the command made no file.
        if (name != "command.out" && name != "command.err") {
            files[name] = ReadFile(entry.path().string());
        }
    }
    return files;
}

TEST_F(Cli, DryRunPrintsThePlanAndWritesNothing) {
    Source();
    // Taken after the source is made, so a change to the source's bytes shows as well as a new
    // file.
    const auto before = FolderListing(dir_.path());
    const CommandResult result =
        Run({"divide", "source.wav", "-t", "3.5s", "--dry-run", "a.wav", "b.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(before, FolderListing(dir_.path()));
    // The cut at 3.5 s is frame 154350, and at 4 bytes a frame the first piece holds 617400 bytes.
    // The second starts at that frame and holds the other 286650 frames, 1146600 bytes or 6.5 s.
    // The spaces between the columns are part of the match.
    for (const char* words : {"441000 frames (10.000 s) at 44100 Hz, stereo, cut at whole frames",
                              "2 pieces:", "154350        617400  3.500 s",
                              "      2       154350      286650       1146600  6.500 s",
                              "nothing was written (--dry-run)"}) {
        EXPECT_NE(std::string::npos, result.out.find(words)) << words << "\n" << result.out;
    }
}

}  // namespace
}  // namespace clipwerk::test
