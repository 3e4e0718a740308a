// Outputs that are there already, and what a combine says of the file it would make. A job
// replaces no file of the user's without -f (--force): it refuses, naming the file and the way
// out, before anything is written. With -f it replaces the file. An in-place job writes its own
// target and needs no -f. A folder or a special file in an output's place is refused even with -f
// (links at an output's name: tests/cli/cli_outputs_test.cpp).
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

constexpr uint64_t kFrames = 10 * kRate;  // the ten-second source
constexpr uint64_t kCut = 3 * kRate;      // 3000 ms, a whole number of blocks

struct Expected {
    const char* name;
    uint64_t first;  // frames of the source
    uint64_t count;
};

struct ClobberCase {
    const char* name;
    std::vector<std::string> args;
    const char* planted;            // the output that is there before the run
    std::vector<Expected> outputs;  // what each output holds after the job
};

void PrintTo(const ClobberCase& value, std::ostream* out) { *out << value.name; }

const ClobberCase kCases[] = {
    {"DivideNamedOutputs",
     {"divide", "source.wav", "-l", "3000", "a.wav", "b.wav"},
     "b.wav",
     {{"a.wav", 0, kCut}, {"b.wav", kCut, kFrames - kCut}}},
    {"DividePattern",
     {"divide", "source.wav", "-l", "3000", "-o", "part-%d.wav"},
     "part-1.wav",
     {{"part-1.wav", 0, kCut}, {"part-2.wav", kCut, kFrames - kCut}}},
    {"DivideInPlace",
     {"divide", "source.wav", "-l", "3000", "source.wav", "b.wav"},
     "b.wav",
     {{"source.wav", 0, kCut}, {"b.wav", kCut, kFrames - kCut}}},
    {"CombineNewOutput",
     {"combine", "-o", "joined.wav", "head.wav", "tail.wav"},
     "joined.wav",
     {{"joined.wav", 0, kFrames}}},
};

// The source, and the inputs of a combine: its first three seconds and the rest.
class CliInputs : public Cli {
protected:
    void SetUp() override {
        Source();
        const auto part = [&](uint64_t first, uint64_t count) {
            return CanonicalWave(
                PcmFormat::Stereo44k(),
                Bytes(audio_.begin() + first * 4, audio_.begin() + (first + count) * 4));
        };
        WriteFile(dir_.File("head.wav"), part(0, kCut));
        WriteFile(dir_.File("tail.wav"), part(kCut, kFrames - kCut));
        for (const char* name : {"source.wav", "head.wav", "tail.wav"}) {
            before_.push_back(ReadFile(dir_.File(name)));
        }
    }

    std::vector<Bytes> before_;
};

// An in-place job writes its own target, which is no output in the way: it runs without -f.
TEST_F(CliInputs, AnInPlaceJobNeedsNoForce) {
    const std::pair<std::vector<std::string>, std::vector<Expected>> jobs[] = {
        {{"divide", "source.wav", "-l", "3000", "source.wav", "b.wav"},
         {{"source.wav", 0, kCut}, {"b.wav", kCut, kFrames - kCut}}},
        {{"combine", "-o", "head.wav", "head.wav", "tail.wav"}, {{"head.wav", 0, kFrames}}},
    };
    for (const auto& [args, outputs] : jobs) {
        SCOPED_TRACE(args[0]);
        const CommandResult result = Run(args);
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_EQ("", result.err);
        for (const Expected& output : outputs) {
            ExpectPiece(dir_.File(output.name), output.first, output.count);
        }
    }
}

class CliClobber : public CliInputs, public ::testing::WithParamInterface<ClobberCase> {
protected:
    std::vector<std::string> Args(bool force) const {
        std::vector<std::string> args = GetParam().args;
        args.push_back("-q");
        if (force) {
            args.push_back("-f");
        }
        return args;
    }
    // Nothing but the planted name changed: the inputs are as they were, no output was made.
    void ExpectNothingWritten() {
        const char* inputs[] = {"source.wav", "head.wav", "tail.wav"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(before_[i], ReadFile(dir_.File(inputs[i]))) << inputs[i];
        }
        for (const Expected& output : GetParam().outputs) {
            const std::string name = output.name;
            if (name != GetParam().planted && name != "source.wav" && name != "head.wav") {
                EXPECT_FALSE(FileExists(dir_.File(name))) << name;
            }
        }
    }
    void ExpectOutputs() {
        for (const Expected& output : GetParam().outputs) {
            ExpectPiece(dir_.File(output.name), output.first, output.count);
        }
    }
};

TEST_P(CliClobber, AnExistingOutputIsReplacedOnlyWithForce) {
    const std::string planted = dir_.File(GetParam().planted);
    const Bytes mine = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'};
    WriteFile(planted, mine);
    for (const char* spelling : {"", "-n"}) {
        SCOPED_TRACE(spelling);
        std::vector<std::string> args = Args(false);
        if (*spelling != '\0') {
            args.push_back(spelling);
        }
        const CommandResult result = Run(args);
        EXPECT_EQ(1, result.status) << result.err;
        EXPECT_EQ("clipwerk: " + planted + ": it exists already; give -f (--force) to replace it\n",
                  result.err);
        EXPECT_EQ(mine, ReadFile(planted));
        ExpectNothingWritten();
    }
    const CommandResult result = Run(Args(true));
    ASSERT_EQ(0, result.status) << result.err;
    ExpectOutputs();
}

// A folder, a named pipe or a device where an output goes is no file to replace: refused with
// -f too, named for what it is; nothing is written.
TEST_P(CliClobber, AFolderOrASpecialFileIsRefusedEvenWithForce) {
    const std::string planted = dir_.File(GetParam().planted);
    struct Kind {
        const char* words;
        std::function<void()> make;
        std::filesystem::file_type type;
    };
    const Kind kinds[] = {
        {"a folder", [&] { std::filesystem::create_directory(planted); },
         std::filesystem::file_type::directory},
        {"a named pipe", [&] { ASSERT_EQ(0, ::mkfifo(planted.c_str(), 0600)); },
         std::filesystem::file_type::fifo},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.words);
        kind.make();
        for (const bool force : {false, true}) {
            const CommandResult result = Run(Args(force));
            EXPECT_EQ(1, result.status) << result.err;
            EXPECT_EQ("clipwerk: " + planted + ": it is " + kind.words +
                          ", not a file; no job writes over it, even with -f (--force): give "
                          "another name\n",
                      result.err);
            EXPECT_EQ(kind.type, std::filesystem::status(planted).type());
            ExpectNothingWritten();
        }
        std::filesystem::remove(planted);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, CliClobber, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A combine into a file has no 2 GiB limit (cli_large_test makes one); the combine to standard
// output, whose 44-byte header is written before the audio, still stops at 2 GiB, in words.
TEST_F(Cli, ACombineToStandardOutputOver2GiBIsRefusedInWords) {
    // Two inputs whose audio is a hole in the file: their sizes are real, their bytes free.
    constexpr uint32_t kAudio = 1'100'000'000;
    for (const char* name : {"x.wav", "y.wav"}) {
        Bytes header = CanonicalWave(PcmFormat::Stereo44k(), Bytes{});
        SetU32(header, 4, 36 + kAudio);
        SetU32(header, 40, kAudio);
        WriteFile(dir_.File(name), header);
        std::filesystem::resize_file(dir_.File(name), 44 + uint64_t{kAudio});
    }
    const CommandResult result = Run({"combine", "-o", "-", "x.wav", "y.wav"});
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ(
        "clipwerk: standard output: the combined audio would pass 2 GiB, more than this command "
        "writes\n",
        result.err);
    EXPECT_TRUE(result.out.empty());
}

TEST_F(Cli, TheCombineCountsItsFilesInWords) {
    Source();
    for (const auto& [inputs, words] :
         {std::pair{std::vector<std::string>{"source.wav"}, ": 1 file combined, 10.000 s\n"},
          std::pair{std::vector<std::string>{"source.wav", "source.wav", "source.wav"},
                    ": 3 files combined, 30.000 s\n"}}) {
        std::vector<std::string> args = {"combine", "-f", "-o", "joined.wav"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const CommandResult result = Run(args);
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_EQ(dir_.File("joined.wav") + words, result.out);
    }
}

}  // namespace
}  // namespace clipwerk::test
