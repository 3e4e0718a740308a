// Standard streams and lists for a combine. `-o -` writes the combined WAVE file to standard
// output, its sizes right in the first bytes, so an encoder reads it from a pipe; `-` names no
// other file (never a file called "-"); -L reads the inputs' names from a file or standard input,
// so that a combine of more inputs than a command line holds runs.
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

namespace fs = std::filesystem;

class CliStreams : public Cli {
protected:
    // Two inputs of 1 s and 2 s of the source's audio.
    void Inputs() {
        Source("source.wav", 3);
        const Bytes all = audio_;
        WriteFile(dir_.File("a.wav"), CanonicalWave(PcmFormat::Stereo44k(),
                                                    Bytes(all.begin(), all.begin() + kRate * 4)));
        WriteFile(dir_.File("b.wav"),
                  CanonicalWave(PcmFormat::Stereo44k(), Bytes(all.begin() + kRate * 4, all.end())));
    }
    // What a shell pipeline prints on its standard output and error.
    std::string Pipeline(const std::string& tail) {
        const std::string line = "cd '" + dir_.path() + "' && CLIPWERK_REGISTRY='" + registry_ +
                                 "' '" + CLIPWERK_CLI + "' combine -o - a.wav b.wav | " + tail +
                                 " 2>&1";
        std::string out;
        FILE* pipe = ::popen(line.c_str(), "r");
        if (pipe == nullptr) {
            return out;
        }
        char buffer[512];
        for (size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, got);
        }
        ::pclose(pipe);
        return out;
    }
};

TEST_F(CliStreams, CombineToStandardOutputIsTheWholeWaveFile) {
    Inputs();
    const CommandResult result = Run({"combine", "-o", "-", "a.wav", "b.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    EXPECT_FALSE(fs::exists(dir_.File("-")));
    WriteFile(dir_.File("got.wav"), Bytes(result.out.begin(), result.out.end()));
    ExpectPiece(dir_.File("got.wav"), 0, 3 * kRate);
    // Read from a pipe, where no reader can seek back to a header patched at the end.
    const std::string stat = Pipeline("sox -t wav - -n stat");
    EXPECT_NE(std::string::npos, stat.find("Samples read:            264600")) << stat;
    EXPECT_NE(std::string::npos, stat.find("Length (seconds):      3.000000")) << stat;
}

TEST_F(CliStreams, ADashIsNoOtherFile) {
    Inputs();
    struct Case {
        std::vector<std::string> args;
        const char* words;
    };
    const Case cases[] = {
        {{"combine", "-o", "j.wav", "a.wav", "-"}, "'-' is no input"},
        {{"divide", "a.wav", "-l", "500", "x.wav", "-"}, "'-' is no output of a divide"},
        {{"divide", "a.wav", "--every", "500", "-o", "-"}, "'-' is no output of a divide"},
        {{"combine", "-o", "-", "--json", "a.wav"}, "-o - writes the audio to standard output"},
    };
    for (const Case& c : cases) {
        const CommandResult result = Run(c.args);
        EXPECT_EQ(2, result.status) << c.words;
        EXPECT_NE(std::string::npos, result.err.find(c.words)) << result.err;
    }
    EXPECT_FALSE(fs::exists(dir_.File("-")));
    EXPECT_FALSE(fs::exists(dir_.File("j.wav")));
    EXPECT_FALSE(fs::exists(dir_.File("x.wav")));
}

// 20,000 inputs: more than a command line holds as words.
TEST_F(CliStreams, ManyInputsFromAListFileOrStandardInput) {
    constexpr size_t kInputs = 20000;
    const PcmFormat mono = PcmFormat::Mono(8000);
    std::string list;
    Bytes expected;
    fs::create_directory(dir_.File("in"));
    for (size_t i = 0; i < kInputs; ++i) {
        const Bytes audio = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        const std::string name = "in/" + std::to_string(i) + ".wav";
        WriteFile(dir_.File(name), CanonicalWave(mono, audio));
        list += name + (i % 2 == 0 ? "\n" : "\r\n");
        expected.insert(expected.end(), audio.begin(), audio.end());
    }
    WriteFile(dir_.File("list.txt"), Bytes(list.begin(), list.end()));
    CommandResult result = Run({"combine", "-o", "all.wav", "-L", "list.txt"});
    ASSERT_EQ(0, result.status) << result.err;
    IndependentRead read = ReadIndependently(dir_.File("all.wav"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(expected, read.audio);

    options_.stdinFile = dir_.File("list.txt");
    result = Run({"combine", "-o", "again.wav", "-L", "-"});
    ASSERT_EQ(0, result.status) << result.err;
    read = ReadIndependently(dir_.File("again.wav"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(expected, read.audio);
}

}  // namespace
}  // namespace clipwerk::test
