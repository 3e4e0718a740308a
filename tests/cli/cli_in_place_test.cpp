// In place only when asked: a divide cuts its source in place when the source is named as the
// first output or --in-place is given, and says "in place"; a pattern whose first name is the
// source is refused without --in-place, naming the name, and the source keeps every byte.
#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

// Holds the source's path and a copy of its bytes, so that a test can tell a refused or dry run,
// which must leave the file identical, from one that cut it. The source lasts three seconds, so
// "--every 1s" makes three pieces.
class CliInPlace : public Cli {
protected:
    void SetUp() override {
        source_ = Source("part-01.wav", 3);
        // Read before any command runs; a later read could already hold a cut file and the
        // comparisons would prove nothing.
        original_ = ReadFile(source_);
    }
    std::string source_;
    Bytes original_;
};

TEST_F(CliInPlace, APatternThatNamesTheSourceIsRefusedWithoutInPlace) {
    // Both rounds share one source, which works only because each is refused: the dry run has to
    // fail just as the real one does, not report a plan.
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "--dry-run" : "run");
        std::vector<std::string> args = {"divide", "part-01.wav", "--every",
                                         "1s",     "-o",          "part-%02d.wav"};
        if (dryRun) {
            args.push_back("--dry-run");
        }
        const CommandResult result = Run(args);
        EXPECT_EQ(1, result.status);
        // The whole of standard error is compared, so an extra line fails too. The argument is the
        // bare name, but the message gives the path in source_.
        EXPECT_EQ("clipwerk: " + source_ +
                      ": the pattern names the source file for the first piece; give --in-place "
                      "to divide it in place, or a pattern that names other files\n",
                  result.err);
        EXPECT_EQ(original_, ReadFile(source_));
        // part-02.wav is the pattern's second name; its absence shows that the refusal came before
        // any piece was left behind.
        EXPECT_FALSE(FileExists(dir_.File("part-02.wav")));
    }
}

TEST_F(CliInPlace, InPlaceWithAPatternKeepsTheFirstPieceInTheSourceAndSaysSo) {
    CommandResult result = Run({"divide", "part-01.wav", "--every", "1s", "-o", "part-%02d.wav",
                                "--in-place", "--dry-run"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos,
              result.out.find("3 pieces, in place: the first kept by the source itself:\n"))
        << result.out;
    // The dry run must leave all three seconds in place, as the next run divides the same file
    // again.
    EXPECT_EQ(original_, ReadFile(source_));
    // A pattern that names other files: --in-place gives the first piece to the source.
    result = Run({"divide", "part-01.wav", "--every", "1s", "-o", "q%d.wav", "--in-place"});
    ASSERT_EQ(0, result.status) << result.err;
    // Position 0 means that the output begins with this line; more text may follow it.
    EXPECT_EQ(0u, result.out.find(source_ + ": divided in place into 3 pieces\n")) << result.out;
    // The source stands in for q1.wav, yet the numbering doesn't shift: the second piece is still
    // q2.wav.
    EXPECT_FALSE(FileExists(dir_.File("q1.wav")));
    ExpectPiece(source_, 0, kRate);
    ExpectPiece(dir_.File("q2.wav"), kRate, kRate);
    ExpectPiece(dir_.File("q3.wav"), 2 * kRate, kRate);
}

TEST_F(CliInPlace, TheSourceNamedFirstIsInPlaceAndSaysSo) {
    const CommandResult result =
        Run({"divide", "part-01.wav", "-l", "1000", "part-01.wav", "b.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(0u, result.out.find(source_ + ": divided in place into 2 pieces\n")) << result.out;
    ExpectPiece(source_, 0, kRate);
    // One cut at 1000 ms makes two pieces, so b.wav takes the remaining two seconds, from frame
    // kRate on.
    ExpectPiece(dir_.File("b.wav"), kRate, 2 * kRate);
}

TEST_F(CliInPlace, InPlaceWithAnotherFirstNameIsAUsageError) {
    const CommandResult result =
        Run({"divide", "part-01.wav", "-l", "1000", "a.wav", "b.wav", "--in-place"});
    // Status 2 marks a command line that contradicts itself; the refusals of a job in this suite
    // exit with 1.
    EXPECT_EQ(2, result.status);
    EXPECT_NE(std::string::npos,
              result.err.find("--in-place: the first output name must be the source, " + source_))
        << result.err;
    EXPECT_EQ(original_, ReadFile(source_));
    EXPECT_FALSE(FileExists(dir_.File("a.wav")));
}

// A source whose audio is followed by a LIST chunk of tags.
Bytes Tagged(const Bytes& wave) {
    Bytes file = wave;
    // The lengths 4 and 6 are passed because the literals hold zero bytes, at which a plain
    // conversion would stop. The chunk's size is 0x12 = 18: 4 for INFO, 8 for the INAM header, 6
    // for the text with its zero. With its own 8-byte header the chunk takes the 26 bytes that the
    // messages below report.
    const std::string list = std::string("LIST") + std::string("\x12\0\0\0", 4) + "INFOINAM" +
                             std::string("\x06\0\0\0", 4) + std::string("Title\0", 6);
    file.insert(file.end(), list.begin(), list.end());
    // The RIFF size leaves out the first 8 bytes and must grow with the chunk, or the tags would
    // lie outside the RIFF chunk.
    const uint32_t riff = static_cast<uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: a file of 470 bytes gives 462 = 0x1CE, stored as CE 01 00 00.
        file[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    }
    return file;
}

TEST_F(CliInPlace, ChunksBehindTheAudioAreKeptOrDroppedOnlyWhenAsked) {
    WriteFile(source_, Tagged(original_));
    const Bytes tagged = ReadFile(source_);
    struct Case {
        std::vector<std::string> args;
        const char* job;
    };
    const Case cases[] = {
        {{"divide", "part-01.wav", "-l", "1000", "part-01.wav", "b.wav"}, "divide"},
        {{"combine", "-o", "part-01.wav", "part-01.wav", "other.wav"}, "combine"},
    };
    // Needed by the combine case, whose second input must exist for the tags to be the reason of
    // the refusal.
    WriteFile(dir_.File("other.wav"), CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(400)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        CommandResult result = Run(c.args);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ("clipwerk: " + source_ +
                      ": its audio is followed by chunks of 26 bytes (tags such as a LIST), which "
                      "an in-place " +
                      c.job + " would drop; give --drop-tags to drop them, or write to new files\n",
                  result.err);
        // Also keeps the cases independent: the second one needs the tags that the first left in
        // place.
        EXPECT_EQ(tagged, ReadFile(source_));
        EXPECT_FALSE(FileExists(dir_.File("b.wav")));
    }
    // Into new files the source keeps its tags.
    CommandResult result = Run({"divide", "part-01.wav", "-l", "1000", "a.wav", "b.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(tagged, ReadFile(source_));
    // Asked to drop them, the job says so.
    result = Run({"divide", "part-01.wav", "-l", "1000", "part-01.wav", "c.wav", "--drop-tags"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(0u, result.out.find("dropping what follows the audio of " + source_ +
                                  ": chunks of 26 bytes (tags such as a LIST)\n"))
        << result.out;
    ExpectPiece(source_, 0, kRate);
}

}  // namespace
}  // namespace clipwerk::test
