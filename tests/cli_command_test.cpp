// The clipwerk command run as a user runs it: every subcommand, the length syntax, the name
// pattern, both jobs in place, the error lines with their exit status, Ctrl-C, and the progress
// output. Every file it writes is read by sox and by Python's wave module.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// Frame counts in the tests are written out for this rate: one second is 44100 frames, and a
// 16-bit stereo frame takes 4 bytes. A change here would need new literals such as 132300 (3 s)
// and 441000 (10 s).
constexpr uint32_t kRate = 44100;

// Shared fixture: each test gets its own folder, and every command it runs starts there, so tests
// can pass bare file names and look for the results through dir_.File().
class Cli : public ::testing::Test {
protected:
    Cli() {
        options_.workDir = dir_.path();
        // Tests that set asNobody run the command under another user, who must still be able to
        // enter this folder and create files in it.
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
        // A registry of the user's own that the command must leave alone.
        registry_ = dir_.File("user.reg");
        // The lone newline is a known starting content: CliError compares the file with exactly
        // this byte after each failed command.
        WriteFile(registry_, Bytes{'\n'});
        options_.env = {"CLIPWERK_REGISTRY=" + registry_};
    }
    // A 10-second 16-bit stereo source with audio that differs at every byte.
    std::string Source(const std::string& name = "source.wav", uint32_t seconds = 10) {
        // Replaces audio_, so ExpectPiece compares against the most recently made source only. Ten
        // seconds give 44100 * 4 * 10 = 1764000 bytes.
        audio_ = PatternAudio(size_t{kRate} * 4 * seconds);
        WriteFile(dir_.File(name), CanonicalWave(PcmFormat::Stereo44k(), audio_));
        return dir_.File(name);
    }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }
    // The file holds frames [first, first + count) of the source, as sox and Python read it.
    void ExpectPiece(const std::string& path, uint64_t first, uint64_t count) {
        // The ASSERT lines below leave this helper but not the calling test, which goes on to its
        // next piece; the trace tells which path a failure belongs to.
        SCOPED_TRACE(path);
        const SoxView sox = ReadWithSox(path);
        ASSERT_TRUE(sox.ok);
        EXPECT_EQ(2, sox.channels);
        EXPECT_EQ(int(kRate), sox.rate);
        EXPECT_EQ(16, sox.bits);
        EXPECT_EQ(static_cast<long long>(count), sox.frames);
        const IndependentRead read = ReadWithPython(path);
        ASSERT_TRUE(read.ok) << read.error;
        // The size is settled before the comparison, since std::equal takes its length from the
        // read audio alone. The caller must keep first + count within the source, as nothing here
        // checks the end of audio_.
        ASSERT_EQ(count * 4, read.audio.size());
        EXPECT_TRUE(std::equal(read.audio.begin(), read.audio.end(), audio_.begin() + first * 4));
    }

    // Declared first because the constructor takes paths from it for the members below; it is also
    // destroyed last.
    TempDir dir_;
    CommandOptions options_;
    std::string registry_;
    // What the latest Source() call wrote behind the header, kept as the reference for all the
    // pieces.
    Bytes audio_;
};

// `frames` needs one entry per output, as the test indexes it by output number. `lengths` may name
// one length fewer than there are outputs; the last output then takes the rest.
struct DivideCase {
    const char* name;
    const char* lengths;
    int outputs;
    std::vector<uint64_t> frames;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const DivideCase& value, std::ostream* out) { *out << value.name; }

class CliDivide : public Cli, public ::testing::WithParamInterface<DivideCase> {};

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
    // Running start of the next piece: each piece must begin at the frame where the one before it
    // ended, so a gap or an overlap shows up as wrong audio.
    uint64_t first = 0;
    for (int i = 1; i <= param.outputs; ++i) {
        ExpectPiece(dir_.File("piece" + std::to_string(i) + ".wav"), first, param.frames[i - 1]);
        first += param.frames[i - 1];
    }
    // None of the outputs is the source, so its file must be unchanged, header included.
    EXPECT_EQ(CanonicalWave(PcmFormat::Stereo44k(), audio_), ReadFile(source));
}

// The expected counts are whole multiples of 4 frames, rounded down: 3.5 s is 154350 frames and
// becomes 154348, 2.25 s is 99225 and becomes 99224. The last piece takes whatever remains, 441000
// - 154348 - 99224 = 187428. That holds even when a length is given for it: the third 3000 in
// "Milliseconds" yields 176400 frames, not 132300.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CliDivide,
    ::testing::Values(DivideCase{"Milliseconds", "3000,3000,3000", 3, {132300, 132300, 176400}},
                      DivideCase{"LastTakesTheRest", "3000,3000", 3, {132300, 132300, 176400}},
                      DivideCase{"Times", "0:03.5,0:02.250", 3, {154348, 99224, 187428}},
                      DivideCase{"MinutesAndFraction", "0:00:01.5", 2, {66148, 374852}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two lengths of 2 s cover 176400 of the 441000 frames, so the pattern must produce a third name
// for the other 264600, and no fourth.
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
    // Kept as whole file bytes, because the last check wants the header restored as well as the
    // audio.
    const Bytes original = ReadFile(source);
    // The source named in another form is still the source: the divide runs in place.
    CommandResult result =
        Run({"divide", "source.wav", "-l", "4000", "./source.wav", "tail.wav", "--no-progress"});
    ASSERT_EQ(0, result.status) << result.err;
    ExpectPiece(source, 0, 176400);
    ExpectPiece(dir_.File("tail.wav"), 176400, 264600);

    // The output is also the first input, which makes the combine run in place: tail.wav is
    // appended to the shortened source.
    result = Run({"combine", "-o", "source.wav", "source.wav", "tail.wav", "--no-progress"});
    ASSERT_EQ(0, result.status) << result.err;
    ExpectPiece(source, 0, 441000);
    EXPECT_EQ(original, ReadFile(source));
}

TEST_F(Cli, CombineJoinsInputsIntoANewFile) {
    Source();
    ASSERT_EQ(0,
              Run({"divide", "source.wav", "-l", "1000,2500", "a.wav", "b.wav", "c.wav"}).status);
    // The pieces are joined out of order, so a combine that sorted its inputs or took them in
    // creation order would fail.
    const CommandResult result =
        Run({"combine", "-o", "joined.wav", "c.wav", "a.wav", "b.wav", "--no-progress"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("3 files combined")) << result.out;
    const IndependentRead joined = ReadWithPython(dir_.File("joined.wav"));
    ASSERT_TRUE(joined.ok) << joined.error;
    // c.wav starts where a.wav and b.wav end: 1000 ms is 44100 frames and 2500 ms is 110250,
    // rounded down to 110248, together 154348. The expected audio is therefore the source from
    // that frame on, followed by its beginning.
    Bytes expected(audio_.begin() + 154348 * 4, audio_.end());
    expected.insert(expected.end(), audio_.begin(), audio_.begin() + 154348 * 4);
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
    PcmFormat eightBit = PcmFormat::Mono(8000);
    eightBit.bitsPerSample = 8;
    eightBit.blockAlign = 1;
    WriteFile(dir_.File("eight.wav"), CanonicalWave(eightBit, Bytes(800, 0x80)));
    // The LIST chunk pushes the audio back: it starts at 36 with an 8-byte header and 26 bytes of
    // content, so the data chunk starts at 70 and its audio at 78.
    WriteFile(dir_.File("listed.wav"), WaveBuilder()
                                           .Fmt(PcmFormat::Mono(22050))
                                           .Chunk("LIST", Bytes(26, 'x'))
                                           .Data(Bytes(4410, 1))
                                           .Build());
    const CommandResult result = Run({"info", "source.wav", "listed.wav", "eight.wav"});
    // One rejected file is enough for status 1, though the other two are accepted and all three
    // are still described.
    EXPECT_EQ(1, result.status);
    for (const char* expected :
         {"source.wav: accepted", "16-bit, stereo, 44100 Hz", "frames:   441000",
          "duration: 10.000 s", "audio:    1764000 bytes at offset 44", "\"data\" at 36",
          "listed.wav: accepted", "\"LIST\" at 36 (26 bytes)", "offset 78",
          "eight.wav: rejected: not a 16-bit PCM file: its samples are 8-bit"}) {
        EXPECT_NE(std::string::npos, result.out.find(expected)) << expected << "\n" << result.out;
    }
}

// `status` is 1 when the job itself is refused and 2 when the command line is wrong; the test also
// derives the expected number of error lines from it. `message` is only a part of the error text.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
};

void PrintTo(const ErrorCase& value, std::ostream* out) { *out << value.name; }

class CliError : public Cli, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Each extra file differs from the source in one respect that a case relies on: mono.wav in
    // its channels, fast.wav in its rate, float.wav in its sample format.
    void SetUp() override {
        Source();
        WriteFile(dir_.File("mono.wav"), CanonicalWave(PcmFormat::Mono(kRate), Bytes(8820, 3)));
        WriteFile(dir_.File("fast.wav"),
                  CanonicalWave(PcmFormat{1, 2, 48000, 192000, 4, 16}, Bytes(19200, 3)));
        // Format tag 3 is IEEE float; a stereo frame of 32-bit samples takes 8 bytes, hence kRate
        // * 8 bytes per second.
        PcmFormat float32{3, 2, kRate, kRate * 8, 8, 32};
        WriteFile(dir_.File("float.wav"), CanonicalWave(float32, Bytes(800, 0)));
    }
};

TEST_P(CliError, OneLineNamesTheFileAndTheCause) {
    const ErrorCase& param = GetParam();
    const Bytes before = ReadFile(dir_.File("source.wav"));
    const CommandResult result = Run(param.args);
    EXPECT_EQ(param.status, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(param.message)) << result.err;
    const size_t lines = std::count(result.err.begin(), result.err.end(), '\n');
    // A wrong command line gets a second line of output; every other failure must stay on one.
    EXPECT_EQ(param.status == 2 ? 2u : 1u, lines) << result.err;
    // A refused job must not have touched the source, even where the source was also named as an
    // output.
    EXPECT_EQ(before, ReadFile(dir_.File("source.wav")));
    EXPECT_EQ(Bytes{'\n'}, ReadFile(registry_));
}

// The paths in the messages start at a slash because the folder before it is different for each
// test. "EmptyLastPiece" asks for 10000 ms, which uses up all 441000 frames and leaves none for
// b.wav. The source may be the first output and the combine's output may be the first input, as
// both mean a job in place; the two cases here use a later position, which is refused.
INSTANTIATE_TEST_SUITE_P(
    Causes, CliError,
    ::testing::Values(
        ErrorCase{"NoSuchFile",
                  {"divide", "missing.wav", "-l", "1000", "a.wav"},
                  1,
                  "/missing.wav: no such file"},
        ErrorCase{"NotPcm",
                  {"divide", "float.wav", "-l", "1000", "a.wav"},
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
        ErrorCase{"MissingInput",
                  {"combine", "-o", "j.wav", "source.wav", "gone.wav"},
                  1,
                  "/gone.wav: no such file"},
        ErrorCase{"FloorTooHigh",
                  {"divide", "source.wav", "-l", "1000", "a.wav", "--floor", "4000000000"},
                  1,
                  ": not enough free space: "},
        ErrorCase{"LengthsTooLong",
                  {"divide", "source.wav", "-l", "6000,6000", "a.wav", "b.wav"},
                  1,
                  "the lengths add up to 12.000 s, more than the source's 10.000 s"},
        ErrorCase{"EmptyLastPiece",
                  {"divide", "source.wav", "-l", "10000", "a.wav", "b.wav"},
                  1,
                  "/b.wav: this piece would be empty"},
        ErrorCase{"NoSuchFolder",
                  {"divide", "source.wav", "-l", "1000", "a.wav", "no/b.wav"},
                  1,
                  "/no/b.wav: cannot create it: no such folder"},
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
                  "'1:75' is no list of lengths"},
        ErrorCase{"CountMismatch",
                  {"divide", "source.wav", "-l", "1,2,3", "a.wav"},
                  2,
                  "with 1 outputs give 1 lengths"},
        ErrorCase{"BadPattern",
                  {"divide", "source.wav", "-l", "1000", "-o", "p-%s.wav"},
                  2,
                  "no name pattern"},
        ErrorCase{"UnknownOption", {"info", "--fast", "source.wav"}, 2, "unknown option"},
        ErrorCase{"NoCommand", {}, 2, "no command given"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, PermissionDeniedIsNamed) {
    Source();
    // Permission bits do not hold root back, so without this the test would fail when run as root.
    options_.asNobody = true;
    ::chmod(dir_.File("source.wav").c_str(), 0644);
    // The source stays readable for now, so the folder without write permission is the only
    // obstacle to the divide.
    std::filesystem::create_directory(dir_.File("locked"));
    ::chmod(dir_.File("locked").c_str(), 0555);
    CommandResult result = Run({"divide", "source.wav", "-l", "1000", "locked/a.wav", "b.wav"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.err.find("/locked/a.wav: cannot create it: permission "
                                                 "denied"))
        << result.err;
    ::chmod(dir_.File("source.wav").c_str(), 0);
    // With the mode now 0, it is reading the input that must fail.
    result = Run({"combine", "-o", "j.wav", "source.wav"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.err.find("/source.wav: permission denied")) << result.err;
}

TEST_F(Cli, VerboseAddsTheLibrarysOwnLines) {
    Source();
    const CommandResult result =
        Run({"divide", "source.wav", "-l", "6000,6000", "a.wav", "b.wav", "--verbose"});
    EXPECT_EQ(1, result.status);
    // 529200 is the total asked for in frames: 12 s * 44100, against the 441000 that the source
    // has.
    EXPECT_NE(std::string::npos,
              result.err.find("library: CClipwerk::InitMultiDivideWave() is failed by InvalidSize "
                              "529200 and HardDiskRemain shortage 2/"))
        << result.err;
}

// The cast matters where char is signed: a byte of 0x80 or above, as in UTF-8 text, would be
// negative and count as a control character. Newline is the one control character allowed; a
// carriage return or an escape is caught.
bool HasControlCharacters(const std::string& text) {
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

    // Standard error goes to a file here, not to a terminal, and --progress must draw the bar all
    // the same.
    result = Run({"combine", "-o", "j.wav", "a.wav", "b.wav", "--progress"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.err.find('\r')) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("[########################] 100%")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("1.7 MB / 1.7 MB")) << result.err;
}

// A ten-minute source in ten pieces. The command is frozen (SIGSTOP) once the first piece holds
// audio and before the last piece exists, so Ctrl-C reaches it while the divide runs, with most
// of the audio still to copy when it resumes. (Frozen right after the first piece's creation, the
// stop would be seen before any audio and leave that piece empty.)
TEST_F(Cli, InterruptStopsTheDivideAndKeepsFinishedPiecesValid) {
    // Nine lengths of a minute and ten outputs: the last piece takes the tenth minute. The source
    // holds 600 * 176400 = 105840000 bytes of audio.
    Source("long.wav", 600);
    std::vector<std::string> args = {"divide", "long.wav", "-l",
                                     "1:00,1:00,1:00,1:00,1:00,1:00,1:00,1:00,1:00"};
    std::vector<std::string> pieces;
    for (int i = 1; i <= 10; ++i) {
        pieces.push_back(dir_.File("p" + std::to_string(i) + ".wav"));
        args.push_back(pieces.back());
    }
    const int pid = StartCommand(args, options_);
    // Keeps a command that fails early or hangs from blocking the test for good; the loop then
    // simply ends and the checks below report it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The header takes 44 bytes, so only a larger file holds audio.
    while ((!FileExists(pieces[0]) || FileSize(pieces[0]) <= 44) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(0, ::kill(pid, SIGSTOP));
    // Looked up between SIGSTOP and SIGCONT, while the divide cannot move on.
    const bool running = !FileExists(pieces.back());
    // SIGINT stays pending while the process is stopped and takes effect once SIGCONT lets it run.
    ASSERT_EQ(0, ::kill(pid, SIGINT));
    ASSERT_EQ(0, ::kill(pid, SIGCONT));
    // Comes before the check of `running`, so the command is waited for even when that check ends
    // the test.
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(running) << "the divide had ended before it could be stopped";
    // 128 + 2, the number of SIGINT.
    EXPECT_EQ(130, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("clipwerk: stopped; what was written:"))
        << result.err;
    size_t written = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!FileExists(pieces[i]) || FileSize(pieces[i]) == 0) {
            continue;
        }
        // Ends as the number of the last piece that has content; the checks after the loop want at
        // least one such piece, but not all ten.
        written = i + 1;
        // Offset 40 of the 44-byte header holds the data size in bytes; the piece that was
        // interrupted may have any count up to its full minute.
        const uint64_t frames = GetU32(ReadFile(pieces[i]), 40) / 4;
        EXPECT_LE(frames, 60u * kRate);
        // Piece i starts at i * 2646000 frames whether or not it is complete, so a shortened one
        // must hold the beginning of its own minute, and both readers must find exactly the count
        // its header gives.
        ExpectPiece(pieces[i], i * 60 * kRate, frames);
        EXPECT_NE(std::string::npos, result.err.find(pieces[i] + "  ")) << result.err;
    }
    EXPECT_GE(written, 1u);
    EXPECT_LT(written, pieces.size());
}

TEST_F(Cli, DemoRoundTripsATone) {
    options_.env.push_back("TMPDIR=" + dir_.path());
    const CommandResult result = Run({"demo", "--no-progress"});
    EXPECT_EQ(0, result.status) << result.out << result.err;
    EXPECT_NE(std::string::npos, result.out.find("byte for byte the tone's")) << result.out;
    EXPECT_FALSE(HasControlCharacters(result.out + result.err));
}

// Both commands work on the same registry file, named by the fixture's environment, so the second
// one must remove what the first one wrote.
TEST_F(Cli, RegisterAndUnregisterChangeTheRegistryFile) {
    CommandResult result = Run({"register"});
    ASSERT_EQ(0, result.status) << result.err;
    std::string text;
    for (const uint8_t byte : ReadFile(registry_)) {
        text.push_back(static_cast<char>(byte));
    }
    EXPECT_NE(std::string::npos, text.find("ClipwerkLib.Clipwerk")) << text;
    EXPECT_NE(std::string::npos, text.find("libclipwerk.so")) << text;
    result = Run({"unregister"});
    ASSERT_EQ(0, result.status) << result.err;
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
    // Position 0 means that the output starts with this text; npos would fail as well.
    EXPECT_EQ(0u, result.out.find("clipwerk "));
}

// Libraries of the folder the command runs in are never loaded: broken ones there change
// nothing.
TEST_F(Cli, LibrariesInTheWorkingFolderAreNotLoaded) {
    // Names that a C++ program on Linux commonly loads at its start. Each file holds seven bytes
    // that are no ELF image, so a loader that picked one up would stop the command before it could
    // print its version.
    for (const char* name : {"libc.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libm.so.6"}) {
        WriteFile(dir_.File(name), Bytes{'n', 'o', 't', ' ', 'E', 'L', 'F'});
    }
    const CommandResult result = Run({"--version"});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(0u, result.out.find("clipwerk "));
}

}  // namespace
}  // namespace clipwerk::test
