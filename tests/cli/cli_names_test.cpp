// How the command names the files it speaks of. On a folder where letter case counts, an output
// that differs from a later input in case only is a file of its own, and the combine makes it.
// A file that turns busy or is no regular file is named as the file it is, and a read-only
// volume as such.
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/writing_job.h"

namespace clipwerk::test {
namespace {

TEST_F(Cli, AnOutputInOtherCaseIsAnotherFileWhereCaseCounts) {
    Source("s.wav", 2);
    const Bytes first = audio_;
    const std::string later = Source("x.wav", 3);
    const Bytes before = ReadFile(later);
    ASSERT_FALSE(FileExists(dir_.File("X.wav"))) << "the test's folder folds case";
    const CommandResult result = Run({"combine", "-o", "X.wav", "s.wav", "x.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(dir_.File("X.wav") + ": 2 files combined, 5.000 s\n", result.out);
    EXPECT_EQ(before, ReadFile(later));
    Bytes both = first;
    both.insert(both.end(), audio_.begin(), audio_.end());
    audio_ = both;
    ExpectPiece(dir_.File("X.wav"), 0, 5 * kRate);
}

// A later input that another job takes for writing while the combine copies the input before
// it: the failure names that input, with the verb of its turn, and the output the job made is
// left counting the audio copied into it. A combine that holds its inputs
// from its preparation on keeps the other job out, and then runs to its end.
TEST_F(Cli, ALaterInputThatTurnsBusyIsNamed) {
    const Bytes first = PatternAudio(size_t{kRate} * 4 * 300, 1);
    WriteFile(dir_.File("a.wav"), CanonicalWave(PcmFormat::Stereo44k(), first));
    const std::string later = Source("b.wav", 2);
    const std::string output = dir_.File("o.wav");
    const int pid = StartCommand({"combine", "-o", "o.wav", "a.wav", "b.wav"}, options_);
    ASSERT_TRUE(WaitFor([&] { return FileExists(output) && FileSize(output) > 44; }));
    ASSERT_TRUE(Freeze(pid));
    const bool copyingFirst = FileSize(output) < 44 + first.size();
    WritingJob other(later);
    ASSERT_EQ(0, ::kill(pid, SIGCONT));
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(copyingFirst) << "the first input was copied whole before the freeze";
    if (!other.held()) {
        EXPECT_EQ(0, result.status) << result.err;
        return;
    }
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("clipwerk: " + later + ": cannot read it: another job has it open; " + output +
                  " keeps the 5:00.000 (13,230,000 frames) copied before the failure, and its "
                  "header now counts them\n",
              result.err);
    // The file the job made is no file that info refuses: it holds the first input, counted.
    const CommandResult info = Run({"info", "o.wav"});
    EXPECT_EQ(0, info.status) << info.out << info.err;
    audio_ = first;
    ExpectPiece(output, 0, 300 * kRate);
}

// A name that holds a screen clear, a colour and a line of its own that reads as a result.
const std::string kHostile = "n\x1b[2J\x1b[31m\nfake.wav: 9 files combined\r.wav";
const std::string kHostileShown = "n\\x1B[2J\\x1B[31m\\nfake.wav: 9 files combined\\r.wav";

bool HasControls(const std::string& text) {
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) {
            return true;
        }
    }
    return false;
}

size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Names that the command prints, in its results, its refusals and its stop words: no control
// character of theirs reaches the output, and each of its lines is one line.
TEST_F(Cli, NamesAreShownWithTheirControlCharactersWrittenOut) {
    Source(kHostile, 2);
    CommandResult result = Run({"divide", kHostile, "-l", "1000", kHostile + "1", kHostile + "2"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_FALSE(HasControls(result.out)) << result.out;
    EXPECT_EQ(3u, Lines(result.out)) << result.out;
    EXPECT_EQ(0u, result.out.find(dir_.File(kHostileShown) + ": divided into 2 pieces\n"))
        << result.out;
    ExpectPiece(dir_.File(kHostile + "2"), kRate, kRate);

    result = Run({"info", kHostile, "missing" + kHostile});
    EXPECT_EQ(1, result.status);
    EXPECT_FALSE(HasControls(result.out + result.err)) << result.out << result.err;
    EXPECT_EQ(0u, result.out.find(dir_.File(kHostileShown) + ": accepted\n")) << result.out;
    EXPECT_EQ("clipwerk: " + dir_.File("missing" + kHostileShown) + ": no such file\n", result.err);

    result = Run({"combine", "-o", "o.wav", kHostile, "gone" + kHostile});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("clipwerk: " + dir_.File("gone" + kHostileShown) + ": no such file\n", result.err);

    result = Run({"divide", kHostile, "--frobnicate" + kHostile});
    EXPECT_EQ(2, result.status);
    EXPECT_FALSE(HasControls(result.err)) << result.err;
    EXPECT_EQ(2u, Lines(result.err)) << result.err;
}

struct WordsCase {
    const char* name;
    std::vector<std::string> args;
    std::string named;  // the file the error names, below the test's folder
    std::string words;  // what follows its name
};

void PrintTo(const WordsCase& value, std::ostream* out) { *out << value.name; }

// A FIFO among the files, and a read-only volume (a tmpfs mounted so) for the outputs.
class CliWords : public Cli, public ::testing::WithParamInterface<WordsCase> {
protected:
    void SetUp() override {
        Source("s.wav", 2);
        Source("x.wav", 2);
        ASSERT_EQ(0, ::mkfifo(dir_.File("pipe.wav").c_str(), 0600));
        std::filesystem::create_directory(readOnly_);
        mounted_ = ::mount("tmpfs", readOnly_.c_str(), "tmpfs", MS_RDONLY, "size=1g") == 0;
        ASSERT_TRUE(mounted_) << "a read-only tmpfs cannot be mounted (the tests run as root)";
    }
    void TearDown() override {
        if (mounted_) {
            ::umount(readOnly_.c_str());
        }
    }
    const std::string readOnly_ = dir_.File("ro");
    bool mounted_ = false;
};

TEST_P(CliWords, NameTheFileWithItsCause) {
    const WordsCase& param = GetParam();
    const CommandResult result = Run(param.args);
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ("clipwerk: " + dir_.File(param.named) + ": " + param.words + "\n", result.err);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CliWords,
    ::testing::Values(WordsCase{"FifoAsALaterInput",
                                {"combine", "-o", "o.wav", "s.wav", "pipe.wav"},
                                "pipe.wav",
                                "it is not a regular file"},
                      WordsCase{"FifoAsTheSource",
                                {"divide", "pipe.wav", "-l", "1000", "a.wav", "b.wav"},
                                "pipe.wav",
                                "it is not a regular file"},
                      WordsCase{"CombineOntoAReadOnlyVolume",
                                {"combine", "-o", "ro/o.wav", "s.wav", "x.wav"},
                                "ro/o.wav",
                                "cannot create it: the volume is read-only"},
                      WordsCase{"DivideOntoAReadOnlyVolume",
                                {"divide", "s.wav", "-l", "1000", "ro/a.wav", "ro/b.wav"},
                                "ro/a.wav",
                                "cannot create it: the volume is read-only"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
