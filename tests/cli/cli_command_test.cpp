// The clipwerk command run as a user runs it: every subcommand, the length syntax, the name
// pattern, both jobs in place, the error lines with their exit status, outputs that name one
// file, how an in-place combine ends when it fails or is stopped, and the progress output.
// Every file it writes is read by sox and by Python's wave module.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/writing_job.h"

namespace clipwerk::test {
namespace {

// Each test writes wave files into its own folder, runs the command with arguments naming them,
// then checks exit status, output text and the bytes left on disk. Table-driven cases cover
// divides, error lines, duplicate outputs and busy files; single tests cover the rest. The audio
// the fixture generated stays in memory, so a piece is checked against the frame range it should
// hold. Tests that interfere with a running job share one order: start it, wait until a file
// grows, freeze it, change or signal something, resume it, collect its result, and only then
// judge.
struct DivideCase {
    const char* name;
    const char* lengths;
    int outputs;
    std::vector<uint64_t> frames;
};

void PrintTo(const DivideCase& value, std::ostream* out) { *out << value.name; }

// Cli already brings the gtest base, since TEST_F uses it directly, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class CliDivide : public Cli, public ::testing::WithParamInterface<DivideCase> {};

// Piece names count from 1 while frames counts from 0, so the table must give one frame count for
// each output; a shorter list would be read past its end.
TEST_P(CliDivide, PiecesHoldTheSourceRanges) {
    const DivideCase& param = GetParam();
    const std::string source = Source();
    std::vector<std::string> args = {"divide", "source.wav", "-l", param.lengths, "--no-progress"};
    for (int i = 1; i <= param.outputs; ++i) {
        args.push_back("piece" + std::to_string(i) + ".wav");
    }
    const CommandResult result = Run(args);
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    // The first source frame of the next piece, a running sum of the counts before it. For the
    // Times case it goes 0, 154350, 253575, so a gap or an overlap between pieces shows up as
    // wrong audio.
    uint64_t first = 0;
    for (int i = 1; i <= param.outputs; ++i) {
        ExpectPiece(dir_.File("piece" + std::to_string(i) + ".wav"), first, param.frames[i - 1]);
        first += param.frames[i - 1];
    }
    // A divide into other files must leave the source alone. The comparison rebuilds the whole
    // file, header included, so a touched size field fails it as well as changed audio.
    EXPECT_EQ(CanonicalWave(PcmFormat::Stereo44k(), audio_), ReadFile(source));
}

// The source has 441000 frames at 44100 a second. 3000 ms is 3 x 44100 = 132300 frames, and
// 0:02.250 is 99225. With one length fewer than outputs the last piece takes what is left: 441000
// - 154350 - 99225 = 187425 in the Times case.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CliDivide,
    ::testing::Values(DivideCase{"Milliseconds", "3000,3000,4000", 3, {132300, 132300, 176400}},
                      DivideCase{"LastTakesTheRest", "3000,3000", 3, {132300, 132300, 176400}},
                      DivideCase{"Times", "0:03.5,0:02.250", 3, {154350, 99225, 187425}},
                      DivideCase{"MinutesAndFraction", "0:00:01.5", 2, {66150, 374850}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two lengths make three names, because the rest of the source needs a piece too. Each 2000 ms is
// 88200 frames, which leaves 441000 - 176400 = 264600 for part-03; a part-04 would mean a name
// counted once too often.
TEST_F(Cli, PatternNamesThePiecesAndAddsOneForTheRest) {
    Source();
    const CommandResult result =
        Run({"divide", "source.wav", "-l", "2000,2000", "-o", "part-%02d.wav", "-q"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.out);
    ExpectPiece(dir_.File("part-01.wav"), 0, 88200);
    ExpectPiece(dir_.File("part-02.wav"), 88200, 88200);
    ExpectPiece(dir_.File("part-03.wav"), 176400, 264600);
    EXPECT_FALSE(FileExists(dir_.File("part-04.wav")));
}

TEST_F(Cli, DivideAndCombineInPlaceGiveBackTheSource) {
    const std::string source = Source();
    // Taken before the divide, which cuts this very file; the last check needs the bytes as they
    // were then.
    const Bytes original = ReadFile(source);
    // The source named in another form is still the source: the divide runs in place.
    CommandResult result =
        Run({"divide", "source.wav", "-l", "4000", "./source.wav", "tail.wav", "--no-progress"});
    ASSERT_EQ(0, result.status) << result.err;
    // After the in-place divide the source file itself is the first piece: 4 s, or 176400 frames.
    // The other 264600 must be in tail.wav, as nothing else holds them any more.
    ExpectPiece(source, 0, 176400);
    ExpectPiece(dir_.File("tail.wav"), 176400, 264600);

    // The output is also the first input, so the tail is appended to the file that the divide cut.
    result = Run({"combine", "-o", "source.wav", "source.wav", "tail.wav", "--no-progress"});
    ASSERT_EQ(0, result.status) << result.err;
    ExpectPiece(source, 0, 441000);
    // ExpectPiece has looked at the audio; this also holds the header to its old bytes, so the
    // size fields must have returned to their first values.
    EXPECT_EQ(original, ReadFile(source));
}

TEST_F(Cli, CombineJoinsInputsIntoANewFile) {
    Source();
    // The pieces start at frames 0, 44100 and 154350 (1 s, then 2.5 s more). An assertion, because
    // the combine below has no inputs without them.
    ASSERT_EQ(0,
              Run({"divide", "source.wav", "-l", "1000,2500", "a.wav", "b.wav", "c.wav"}).status);
    // The inputs are given out of source order on purpose: a combine that sorted them, or took
    // them in the order they were made, would yield the source again and fail below.
    const CommandResult result =
        Run({"combine", "-o", "joined.wav", "c.wav", "a.wav", "b.wav", "--no-progress"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("3 files combined")) << result.out;
    const IndependentRead joined = ReadIndependently(dir_.File("joined.wav"));
    ASSERT_TRUE(joined.ok) << joined.error;
    // c.wav begins at frame 154350 and a frame is 4 bytes, so the result is the audio from byte
    // 617400 to the end, followed by the 617400 bytes of a.wav and b.wav.
    Bytes expected(audio_.begin() + 154350 * 4, audio_.end());
    expected.insert(expected.end(), audio_.begin(), audio_.begin() + 154350 * 4);
    EXPECT_EQ(expected, joined.audio);
    const SoxView sox = ReadWithSox(dir_.File("joined.wav"));
    ASSERT_TRUE(sox.ok);
    EXPECT_EQ(2, sox.channels);
    EXPECT_EQ(int(kRate), sox.rate);
    EXPECT_EQ(16, sox.bits);
    EXPECT_EQ(441000, sox.frames);
}

TEST_F(Cli, InfoDescribesAcceptedAndRejectedFiles) {
    Source();
    // Bits and block size are changed together: one channel of 8 bits is 1 byte a frame, so the
    // sample size is what the file is refused for.
    PcmFormat eightBit = PcmFormat::Mono(8000);
    eightBit.bitsPerSample = 8;
    eightBit.blockAlign = 1;
    WriteFile(dir_.File("eight.wav"), CanonicalWave(eightBit, Bytes(800, 0x80)));
    // The extra chunk moves the audio: LIST starts at 36, its 8-byte header and 26 bytes end at
    // 70, and the data chunk's own 8-byte header puts the audio at offset 78, as expected below.
    WriteFile(dir_.File("listed.wav"), WaveBuilder()
                                           .Fmt(PcmFormat::Mono(22050))
                                           .Chunk("LIST", Bytes(26, 'x'))
                                           .Data(Bytes(4410, 1))
                                           .Build());
    const CommandResult result = Run({"info", "source.wav", "listed.wav", "eight.wav"});
    // One rejected file makes the status 1, yet the accepted ones are still described in full.
    EXPECT_EQ(1, result.status);
    for (const char* expected :
         {"source.wav: accepted", "16-bit, stereo, 44100 Hz", "frames:   441000",
          "duration: 10.000 s", "audio:    1764000 bytes at offset 44", "\"data\" at 36",
          "listed.wav: accepted", "\"LIST\" at 36 (26 bytes)", "offset 78",
          "eight.wav: rejected: not a 16-bit PCM file: its samples are 8-bit"}) {
        EXPECT_NE(std::string::npos, result.out.find(expected)) << expected << "\n" << result.out;
    }
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    // 1 when the job itself is refused or fails, 2 when the command line cannot be understood. The
    // test also derives the number of error lines from it.
    int status;
    // A part of the error text, not the whole; paths are given from their last slash on, since the
    // folder before it differs from run to run.
    const char* message;
};

void PrintTo(const ErrorCase& value, std::ostream* out) { *out << value.name; }

class CliError : public Cli, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Makes the inputs that the cases name, each unlike source.wav in one way that matters:
    // mono.wav in channels, fast.wav in rate, float.wav in sample type. A case that needs another
    // kind of file has to have it made here.
    void SetUp() override {
        Source();
        WriteFile(dir_.File("mono.wav"), CanonicalWave(PcmFormat::Mono(kRate), Bytes(8820, 3)));
        // Stereo and 16-bit like the source, so the rate is the one field left to differ. The byte
        // rate must fit it: 48000 x 4 = 192000.
        WriteFile(dir_.File("fast.wav"),
                  CanonicalWave(PcmFormat{1, 2, 48000, 192000, 4, 16}, Bytes(19200, 3)));
        // Format tag 3 is IEEE float: two channels of 4 bytes make 8 bytes a frame, hence kRate *
        // 8 bytes a second.
        PcmFormat float32{3, 2, kRate, kRate * 8, 8, 32};
        WriteFile(dir_.File("float.wav"), CanonicalWave(float32, Bytes(800, 0)));
        std::filesystem::create_directory(dir_.File("folder"));
    }
};

TEST_P(CliError, OneLineNamesTheFileAndTheCause) {
    const ErrorCase& param = GetParam();
    // Several cases name source.wav as an output or as part of an output's path, so its bytes are
    // compared after the refusal.
    const Bytes before = ReadFile(dir_.File("source.wav"));
    const CommandResult result = Run(param.args);
    EXPECT_EQ(param.status, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(param.message)) << result.err;
    // Counting newlines keeps the error output short: one line for a failed job, two for a command
    // line that is not understood.
    const size_t lines = std::count(result.err.begin(), result.err.end(), '\n');
    EXPECT_EQ(param.status == 2 ? 2u : 1u, lines) << result.err;
    EXPECT_EQ(before, ReadFile(dir_.File("source.wav")));
    // The registry file must still hold its single newline: a failing command registers nothing.
    EXPECT_EQ(Bytes{'\n'}, ReadFile(registry_));
}

// The numbers in the messages follow from 441000 source frames: 6000,6000 asks for 2 x 264600 =
// 529200, and after two pieces of 3000 ms (264600 frames) 176400 are left, not the 132300 of a
// third. The source is refused as a later output and the target as a later input; only the first
// place on the line means a job in place.
INSTANTIATE_TEST_SUITE_P(
    Causes, CliError,
    ::testing::Values(
        ErrorCase{"NoSuchFile",
                  {"divide", "missing.wav", "-l", "1000", "a.wav"},
                  1,
                  "/missing.wav: no such file"},
        ErrorCase{"NotPcm",
                  {"combine", "-o", "-", "float.wav"},
                  1,
                  "/float.wav: not a 16-bit PCM file: it is IEEE float"},
        ErrorCase{"ChannelsDiffer",
                  {"combine", "-o", "j.wav", "source.wav", "mono.wav"},
                  1,
                  "/mono.wav: formats differ: "},
        ErrorCase{"RatesDiffer",
                  {"combine", "-o", "j.wav", "source.wav", "fast.wav"},
                  1,
                  "is 44100 Hz, this one 48000 Hz"},
        ErrorCase{"InfoOnAFolder", {"info", "folder"}, 1, "/folder: it is a folder, not a file"},
        ErrorCase{"ListIsAFolder",
                  {"divide", "source.wav", "-L", "folder", "a.wav"},
                  1,
                  "clipwerk: folder: cannot read it: it is a folder, not a file"},
        ErrorCase{"MissingInput",
                  {"combine", "-o", "j.wav", "source.wav", "gone.wav"},
                  1,
                  "/gone.wav: no such file"},
        ErrorCase{"FloorTooHigh",
                  {"divide", "source.wav", "-l", "1000", "a.wav", "b.wav", "--floor", "4000000000"},
                  1,
                  ": not enough free space: "},
        ErrorCase{"LengthsTooLong",
                  {"divide", "source.wav", "-l", "6000,6000", "a.wav", "b.wav"},
                  1,
                  "the lengths add up to 529200 frames (12.000 s), more than the source's 441000 "
                  "frames (10.000 s)"},
        // As many lengths as outputs: the last one is not silently replaced by the rest.
        ErrorCase{"LastLengthIsNotTheRest",
                  {"divide", "source.wav", "-l", "3000,3000,3000", "a.wav", "b.wav", "c.wav"},
                  1,
                  "the last length, 3.000 s, is not what the others leave of the source: 176400 "
                  "frames (4.000 s); give one length fewer (the last piece then takes the rest) "
                  "or one output more"},
        ErrorCase{"OneLengthShorterThanTheSource",
                  {"divide", "source.wav", "-l", "9000", "first.wav"},
                  1,
                  "the last length, 9.000 s, is not what the others leave of the source: 441000 "
                  "frames (10.000 s)"},
        ErrorCase{"EmptyLastPiece",
                  {"divide", "source.wav", "-l", "10000", "a.wav", "b.wav"},
                  1,
                  "/b.wav: this piece would hold no audio: the pieces before it are asked to "
                  "reach the end of the source, 441000 frames (10.000 s)"},
        // A missing folder is made; one that a file stands for cannot be.
        ErrorCase{"FolderIsAFile",
                  {"divide", "source.wav", "-l", "1000", "a.wav", "source.wav/b.wav"},
                  1,
                  "/source.wav/b.wav: cannot create it: "},
        ErrorCase{"SourceAsLaterOutput",
                  {"divide", "source.wav", "-l", "1000", "a.wav", "source.wav"},
                  1,
                  "/source.wav: it is the source file"},
        ErrorCase{"OutputIsLaterInput",
                  {"combine", "-o", "mono.wav", "source.wav", "mono.wav"},
                  1,
                  "/mono.wav: it is also input 2"},
        ErrorCase{"BadTime",
                  {"divide", "source.wav", "-l", "1:75", "a.wav"},
                  2,
                  "--lengths '1:75': give milliseconds (3000), seconds (90.5s), frames"},
        ErrorCase{"CountMismatch",
                  {"divide", "source.wav", "-l", "1,2,3", "a.wav"},
                  2,
                  "with 1 output give 1 length"},
        ErrorCase{"BadPattern",
                  {"divide", "source.wav", "-l", "1000", "-o", "p-%s.wav"},
                  2,
                  "no name pattern"},
        ErrorCase{"UnknownOption", {"info", "--fast", "source.wav"}, 2, "unknown option"},
        ErrorCase{"NoCommand", {}, 2, "no command given"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two outputs that lead to one file, by one name written twice or through links, among many
// others: refused before anything is written, both named with their places on the line.
struct DuplicateCase {
    const char* name;
    // Stands after the first half of the other outputs; the second name always comes last on the
    // line.
    const char* first;
    const char* second;
    const char* shown;  // the second as the message names it, below the test's folder
    int others;         // distinct outputs around the two
};

void PrintTo(const DuplicateCase& value, std::ostream* out) { *out << value.name; }

class CliDuplicate : public Cli, public ::testing::WithParamInterface<DuplicateCase> {
protected:
    // Sets up the three ways two names can meet: a folder reached through a link, a link to a file
    // that does not exist yet, and two hard links of one existing file.
    void SetUp() override {
        Source();
        std::filesystem::create_directory(dir_.File("d1"));
        std::filesystem::create_directory_symlink("d1", dir_.File("d2"));
        // The target d1/x.wav is not there, so comparing existing files cannot reveal the clash;
        // the link has to be followed by name. Its relative target is resolved from the folder
        // that holds the link.
        std::filesystem::create_symlink("d1/x.wav", dir_.File("dangling.wav"));
        WriteFile(dir_.File("e.wav"), CanonicalWave(PcmFormat::Mono(kRate), Bytes(8820, 3)));
        // Neither name leads to the other here; only the identity of the file on disk shows that
        // they are one.
        std::filesystem::create_hard_link(dir_.File("e.wav"), dir_.File("h.wav"));
    }
    // Every entry below the folder with its size, links not followed, the command's own
    // output files left out.
    std::vector<std::string> Listing() const {
        std::vector<std::string> entries;
        // The iterator does not descend into linked folders by default, so d2 appears as one entry
        // and the contents of d1 are not listed twice.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("command.", 0) == 0) {
                continue;
            }
            std::error_code error;
            // Links and folders count as 0, because asking for the size of a dangling link would
            // fail. A file whose size cannot be read is marked with a question mark instead of
            // throwing.
            const uint64_t size =
                entry.is_symlink() || entry.is_directory() ? 0 : entry.file_size(error);
            entries.push_back(entry.path().string() + " " + std::to_string(size) +
                              (error ? "?" : ""));
        }
        // The iteration order is unspecified; without sorting, two listings of the same folder
        // could differ.
        std::sort(entries.begin(), entries.end());
        return entries;
    }
};

TEST_P(CliDuplicate, IsRefusedWithBothNamed) {
    const DuplicateCase& param = GetParam();
    std::vector<std::string> outputs;
    // Splits the other outputs around the first name. With 3000 of them, 1500 come first, the
    // first name is output 1501, 1500 more follow and the second name is output 3002; with none,
    // the two are outputs 1 and 2.
    for (int i = 0; i < param.others / 2; ++i) {
        outputs.push_back("before-" + std::to_string(i) + ".wav");
    }
    outputs.push_back(param.first);
    // Read right after the push, so the size is the place counted from 1, as the message counts
    // it.
    const size_t firstAt = outputs.size();
    for (int i = 0; i < param.others - param.others / 2; ++i) {
        outputs.push_back("after-" + std::to_string(i) + ".wav");
    }
    outputs.push_back(param.second);
    // One length fewer than outputs, so that the last takes the rest: two outputs give "1", 3002
    // give 3001 lengths. At 1 ms each that is about 3 s of a 10 s source, so the lengths give no
    // ground for refusal.
    std::string lengths = "1";
    for (size_t i = 2; i < outputs.size(); ++i) {
        lengths += ",1";
    }
    std::vector<std::string> args = {"divide", "source.wav", "-l", lengths, "--no-progress"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const std::vector<std::string> before = Listing();
    // The listing compares names and sizes only; the content is kept too, since an overwrite of
    // equal length would not show there.
    const Bytes existing = ReadFile(dir_.File("e.wav"));

    const CommandResult result = Run(args);
    EXPECT_EQ(1, result.status) << result.err;
    // The whole of the error output is compared, not a part. The second name is shown tidied
    // (./twice.wav as twice.wav), but a linked folder keeps the name it was given.
    const std::string expected = "clipwerk: two outputs name one file: " + dir_.File(param.first) +
                                 " (output " + std::to_string(firstAt) + ") and " +
                                 dir_.File(param.shown) + " (output " +
                                 std::to_string(outputs.size()) + ")\n";
    EXPECT_EQ(expected, result.err);
    EXPECT_EQ(before, Listing());
    EXPECT_EQ(existing, ReadFile(dir_.File("e.wav")));
}

INSTANTIATE_TEST_SUITE_P(Names, CliDuplicate,
                         ::testing::Values(DuplicateCase{.name = "RepeatedAmongThousands",
                                                         .first = "twice.wav",
                                                         .second = "./twice.wav",
                                                         .shown = "twice.wav",
                                                         .others = 3000},
                                           DuplicateCase{.name = "ThroughALinkedFolder",
                                                         .first = "d1/b.wav",
                                                         .second = "d2/b.wav",
                                                         .shown = "d2/b.wav",
                                                         .others = 0},
                                           DuplicateCase{.name = "LinkedFolderAmongThousands",
                                                         .first = "d2/b.wav",
                                                         .second = "d1/../d1/b.wav",
                                                         .shown = "d1/b.wav",
                                                         .others = 3000},
                                           DuplicateCase{.name = "DanglingLinkToAnother",
                                                         .first = "d1/x.wav",
                                                         .second = "dangling.wav",
                                                         .shown = "dangling.wav",
                                                         .others = 0},
                                           DuplicateCase{.name = "HardLinksOfAnExistingFile",
                                                         .first = "e.wav",
                                                         .second = "h.wav",
                                                         .shown = "h.wav",
                                                         .others = 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// An in-place combine that fails once it has begun to append puts the target back as it was;
// one that is stopped keeps what it appended, counted by its header. The second input is ten
// minutes long, so that the command can be frozen while it appends.
class CliCombineInPlace : public Cli {
protected:
    // The target holds 5 s, 882000 bytes of audio, and the second input 600 s, 105840000 bytes:
    // that difference is the time the test has to freeze the append. The third input is 1 s.
    void SetUp() override {
        Source("a.wav", 5);
        original_ = ReadFile(dir_.File("a.wav"));
        second_ = PatternAudio(size_t{kRate} * 4 * 600, 2);
        WriteFile(dir_.File("b.wav"), CanonicalWave(PcmFormat::Stereo44k(), second_));
        WriteFile(dir_.File("c.wav"),
                  CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(size_t{kRate} * 4, 3)));
    }
    // Starts the combine and freezes it once the target has grown; false when the second input
    // was appended whole before that (or the freeze failed).
    bool StartFrozen(const std::vector<std::string>& args, int* pid) {
        *pid = StartCommand(args, options_);
        // The process is already running and its id stored, so a caller must resume and finish it
        // even when this returns false.
        const std::string target = dir_.File("a.wav");
        WaitFor([&] { return FileSize(target) > original_.size(); });
        // The size is read after the freeze, when the command can no longer append; read before
        // it, the answer could be out of date at once. original_ includes the header and second_
        // is audio only, so their sum is the target's size with the second input appended whole.
        return Freeze(*pid) && FileSize(target) < original_.size() + second_.size();
    }

    Bytes original_;
    Bytes second_;
};

TEST_F(CliCombineInPlace, AFailurePutsTheTargetBackAsItWas) {
    int pid = 0;
    const bool appending =
        StartFrozen({"combine", "-o", "a.wav", "a.wav", "b.wav", "c.wav", "--no-progress"}, &pid);
    // Another program shortens the third input after the job was planned.
    std::filesystem::resize_file(dir_.File("c.wav"), 44 + 400);
    ASSERT_EQ(0, ::kill(pid, SIGCONT));
    // The command is collected before the assertion on appending, so that a missed freeze fails
    // the test without leaving the process behind.
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(appending) << "the second input was appended before the freeze";
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(dir_.File("a.wav") + " is as it was"))
        << result.err;
    EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
    // Byte for byte, so neither appended audio nor a changed size field may remain.
    EXPECT_EQ(original_, ReadFile(dir_.File("a.wav")));
    ExpectPiece(dir_.File("a.wav"), 0, 5 * kRate);
}

// Another program rewrites the target's header while the combine appends (its byte rate, as a
// careless tag editor might): the library finds the header changed before it counts what it
// appended, and leaves the file as it finds it.
TEST_F(CliCombineInPlace, ATargetChangedMeanwhileIsLeftAsFound) {
    int pid = 0;
    const bool appending =
        StartFrozen({"combine", "-o", "a.wav", "a.wav", "b.wav", "--no-progress"}, &pid);
    // Opening for both reading and writing keeps the existing content; writing alone would empty
    // the file.
    std::fstream target(dir_.File("a.wav"), std::ios::in | std::ios::out | std::ios::binary);
    // Byte 28 is the lowest of the byte rate in a 44-byte header. For 44100 x 4 = 176400, or
    // 0x2B110, it is 0x10, so 0x5a is a real change.
    target.seekp(28);
    target.put('\x5a');
    // Closing hands the byte to the system before the command goes on; left in the stream's
    // buffer, it could arrive too late to be noticed.
    target.close();
    ASSERT_EQ(0, ::kill(pid, SIGCONT));
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(appending) << "the second input was appended before the freeze";
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ("clipwerk: " + dir_.File("a.wav") +
                  ": another program changed it after the combine was planned; it was left as "
                  "found\n",
              result.err);
    const Bytes after = ReadFile(dir_.File("a.wav"));
    // The file stays longer than it was: the appended bytes are not cut off, the foreign byte is
    // not put back, and the audio the target had from offset 44 on is untouched.
    ASSERT_GT(after.size(), original_.size());
    EXPECT_EQ(0x5a, after[28]);
    EXPECT_TRUE(std::equal(original_.begin() + 44, original_.end(), after.begin() + 44));
}

TEST_F(CliCombineInPlace, AStopKeepsWhatWasAppendedAndCountsIt) {
    int pid = 0;
    const bool appending =
        StartFrozen({"combine", "-o", "a.wav", "a.wav", "b.wav", "--no-progress"}, &pid);
    // The signal is that of Ctrl+C, and 130 below is the usual status for it, 128 + 2.
    ResumeWith(pid, SIGINT);
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(appending) << "the second input was appended before the freeze";
    EXPECT_EQ(130, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(dir_.File("a.wav") + " now holds its own "))
        << result.err;
    EXPECT_NE(std::string::npos,
              result.err.find(" appended before the stop; its header counts them all"))
        << result.err;
    const Bytes target = ReadFile(dir_.File("a.wav"));
    ASSERT_GT(target.size(), original_.size());
    // The data size at offset 40 counts what follows the 44-byte header, and the RIFF size at
    // offset 4 all but the first 8 bytes. Both must match the real length, wherever the stop fell.
    EXPECT_EQ(target.size() - 44, GetU32(target, 40));
    EXPECT_EQ(target.size() - 8, GetU32(target, 4));
    const IndependentRead read = ReadIndependently(dir_.File("a.wav"));
    ASSERT_TRUE(read.ok) << read.error;
    // The length of the target's own audio, where the appended part begins. How much was appended
    // depends on the moment of the stop, so the remainder is compared with the beginning of the
    // second input.
    const size_t own = original_.size() - 44;
    ASSERT_EQ(target.size() - 44, read.audio.size());
    EXPECT_TRUE(std::equal(audio_.begin(), audio_.end(), read.audio.begin()));
    EXPECT_TRUE(
        std::equal(read.audio.begin() + static_cast<long>(own), read.audio.end(), second_.begin()));
}

// Another program lengthens the source of an in-place divide while its other pieces are
// written: the library finds it changed before the cut, and cuts nothing. The pieces it
// finished stay.
TEST_F(Cli, AnInPlaceSourceChangedMeanwhileIsNotCut) {
    Source("long.wav", 600);
    const Bytes original = ReadFile(dir_.File("long.wav"));
    const int pid = StartCommand(
        {"divide", "long.wav", "-l", "1:00", "long.wav", "tail.wav", "--no-progress"}, options_);
    const std::string tail = dir_.File("tail.wav");
    // More than 44 bytes means that audio, not just the header, has reached the tail, so the job
    // is past its planning and is copying.
    WaitFor([&] { return FileExists(tail) && FileSize(tail) > 44; });
    ASSERT_TRUE(Freeze(pid));
    // Taken before the test adds its own bytes, which would change the size as well.
    const bool cut = FileSize(dir_.File("long.wav")) != original.size();
    Bytes lengthened = original;
    lengthened.insert(lengthened.end(), {1, 2, 3, 4});
    // Adds one stereo frame. The stream is a temporary and closes at the end of the statement, so
    // the bytes are in the file before the command resumes.
    std::ofstream(dir_.File("long.wav"), std::ios::app | std::ios::binary).write("\1\2\3\4", 4);
    ASSERT_EQ(0, ::kill(pid, SIGCONT));
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_FALSE(cut) << "the source was cut before the freeze";
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ("clipwerk: " + dir_.File("long.wav") +
                  ": another program changed it after the divide was planned; nothing was cut\n",
              result.err);
    // The source keeps its full length and the added frame too: neither the cut nor any undoing of
    // the other program's change took place.
    EXPECT_EQ(lengthened, ReadFile(dir_.File("long.wav")));
    // The tail was completed after the resume: of 600 s the first 60 stay in the source, so it
    // holds the other 540.
    ExpectPiece(tail, 60 * kRate, 540 * kRate);
}

TEST_F(Cli, PermissionDeniedIsNamed) {
    Source();
    // Root passes permission checks whatever the mode bits say, so the command has to run as an
    // ordinary user for the refusals to happen.
    options_.asNobody = true;
    ::chmod(dir_.File("source.wav").c_str(), 0644);
    // Mode 0555 lets the folder be entered and read but nothing be created in it; the source stays
    // readable, so the output is what fails.
    std::filesystem::create_directory(dir_.File("locked"));
    ::chmod(dir_.File("locked").c_str(), 0555);
    CommandResult result = Run({"divide", "source.wav", "-l", "1000", "locked/a.wav", "b.wav"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.err.find("/locked/a.wav: cannot create it: permission "
                                                 "denied"))
        << result.err;
    ::chmod(dir_.File("source.wav").c_str(), 0);
    // With mode 0 the source cannot be opened for reading, so this time the input is named.
    result = Run({"combine", "-o", "j.wav", "source.wav"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.err.find("/source.wav: permission denied")) << result.err;
}

TEST_F(Cli, VerboseAddsTheLibrarysOwnLines) {
    Source();
    const CommandResult result = Run({"divide", "source.wav", "-l", "3000", "a.wav", "b.wav",
                                      "--floor", "4000000000", "--verbose"});
    EXPECT_EQ(1, result.status);
    // Matched letter for letter, with the space at its end; a change to the library's wording has
    // to be made here as well.
    EXPECT_NE(std::string::npos,
              result.err.find("library: CClipwerk::InitMultiDivideWave() is failed by "
                              "HardDiskRemain shartage "))
        << result.err;
}

bool HasControlCharacters(const std::string& text) {
    // The cast matters where char is signed: bytes of 0x80 and above would be negative there and
    // count as control characters, though they may belong to a file name in UTF-8.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n'); });
}

TEST_F(Cli, NoProgressWritesPlainLinesAndProgressDrawsABar) {
    Source();
    CommandResult result =
        Run({"divide", "source.wav", "-l", "3000", "a.wav", "b.wav", "--no-progress"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_FALSE(HasControlCharacters(result.out + result.err)) << result.out << result.err;
    EXPECT_NE(std::string::npos, result.out.find("divided into 2 pieces"));

    // Joins the 10 s again: 1764000 bytes are 1.68 MiB, shown as 1.7. The carriage return is what
    // redraws the bar on one line.
    result = Run({"combine", "-o", "j.wav", "a.wav", "b.wav", "--progress"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.err.find('\r')) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("[########################] 100%")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("1.7 MiB / 1.7 MiB")) << result.err;
}

TEST_F(Cli, DemoRoundTripsATone) {
    // Points temporary files at the test's folder, so that the demo's do not land in the shared
    // one.
    options_.env.push_back("TMPDIR=" + dir_.path());
    // Standard error is a file here: no bar is drawn into it unless asked for.
    for (const char* progress : {"--no-progress", ""}) {
        // The empty entry stands for no option at all; passed on as it is, it would be an empty
        // word on the command line.
        const CommandResult result = *progress == '\0' ? Run({"demo"}) : Run({"demo", progress});
        EXPECT_EQ(0, result.status) << result.out << result.err;
        EXPECT_NE(std::string::npos, result.out.find("byte for byte the tone's")) << result.out;
        EXPECT_FALSE(HasControlCharacters(result.out + result.err)) << result.err;
        EXPECT_EQ("", result.err);
    }
}

TEST_F(Cli, DemoAndRegisterTakeNoWords) {
    for (const char* command : {"demo", "register", "unregister"}) {
        const CommandResult result = Run({command, "extra"});
        EXPECT_EQ(2, result.status) << command;
        EXPECT_NE(std::string::npos, result.err.find(std::string(command) + " takes no 'extra'"))
            << result.err;
    }
}

TEST_F(Cli, RegisterAndUnregisterChangeTheRegistryFile) {
    CommandResult result = Run({"register"});
    ASSERT_EQ(0, result.status) << result.err;
    std::string text;
    // The file is read as bytes, so they are copied into a string that can be searched.
    for (const uint8_t byte : ReadFile(registry_)) {
        text.push_back(static_cast<char>(byte));
    }
    EXPECT_NE(std::string::npos, text.find("ClipwerkLib.Clipwerk")) << text;
    EXPECT_NE(std::string::npos, text.find("libclipwerk.so")) << text;
    result = Run({"unregister"});
    ASSERT_EQ(0, result.status) << result.err;
    // The loop below appends, so without this the text from before the unregister would still be
    // found.
    text.clear();
    for (const uint8_t byte : ReadFile(registry_)) {
        text.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(std::string::npos, text.find("ClipwerkLib.Clipwerk")) << text;
}

TEST_F(Cli, HelpAndVersion) {
    CommandResult result = Run({"--help"});
    EXPECT_EQ(0, result.status);
    EXPECT_NE(std::string::npos, result.out.find("Usage: clipwerk divide"));
    result = Run({"--version"});
    EXPECT_EQ(0, result.status);
    // Position 0, not merely found: the output has to begin with the name.
    EXPECT_EQ(0u, result.out.find("clipwerk "));
}

// Libraries of the folder the command runs in are never loaded: broken ones there change
// nothing.
TEST_F(Cli, LibrariesInTheWorkingFolderAreNotLoaded) {
    // Names a C++ program commonly loads at its start, with content that is no library. If the
    // loader looked in this folder, the command would fail before it could print its version.
    for (const char* name : {"libc.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libm.so.6"}) {
        WriteFile(dir_.File(name), Bytes{'n', 'o', 't', ' ', 'E', 'L', 'F'});
    }
    const CommandResult result = Run({"--version"});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(0u, result.out.find("clipwerk "));
}

}  // namespace
}  // namespace clipwerk::test

namespace clipwerk::test {
namespace {

// A file that another job has open for writing: the command neither reads it (it would look
// damaged half-way through the job) nor changes it, and says why.
struct BusyCase {
    const char* name;
    std::vector<std::string> args;  // "busy.wav" is held by the other job
    // Outputs that must not exist afterwards, which shows that the refusal comes before any of
    // them is created.
    std::vector<std::string> absent;
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class CliBusy : public Cli, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(CliBusy, IsNamedBusyAndLeftAlone) {
    Source("busy.wav");
    Source("other.wav");
    // Bytes behind the RIFF chunk, which repair would cut.
    Bytes busy = ReadFile(dir_.File("busy.wav"));
    // Gives repair something it would change; with a sound file, finding it unchanged would prove
    // nothing.
    busy.resize(busy.size() + 100, 0x55);
    WriteFile(dir_.File("busy.wav"), busy);
    // Taken after the test's own last write, and held until the end of the test, so it covers the
    // whole run of the command.
    WritingJob job(dir_.File("busy.wav"));
    // Without the hold the command would be right to go on, and the checks below would mean
    // nothing.
    ASSERT_TRUE(job.held());
    const CommandResult result = Run(GetParam().args);
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("busy.wav: another job is writing it"))
        << result.err;
    EXPECT_EQ(busy, ReadFile(dir_.File("busy.wav")));
    for (const std::string& name : GetParam().absent) {
        EXPECT_FALSE(FileExists(dir_.File(name))) << name;
    }
}

// Info and repair write no new file, so they have no names to check. In the combine the busy file
// is the second input: the first is free, and still out.wav must not be started.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliBusy,
    ::testing::Values(
        BusyCase{"Info", {"info", "busy.wav"}, {}},
        BusyCase{"Repair", {"repair", "busy.wav", "--yes"}, {}},
        BusyCase{
            "Divide", {"divide", "busy.wav", "-l", "3000", "a.wav", "b.wav"}, {"a.wav", "b.wav"}},
        BusyCase{"Combine", {"combine", "-o", "out.wav", "other.wav", "busy.wav"}, {"out.wav"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
