// A combine of inputs whose frames differ is refused before anything is written, and its one
// line names the field that differs, in words, with both inputs' values: sample size, integer or
// float (the format tag of a plain header, the subformat of an extensible one), channels, sample
// rate. Inputs whose frames are alike combine whatever their header's form: a plain and an
// extensible header of the same samples, or extensible headers that differ only in valid bits,
// whose output keeps the first input's.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/child_output.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

Bytes Plain(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    const PcmFormat format = PcmFormat::Of(tag, channels, rate, bits);
    return WaveBuilder().Fmt(format).Data(PatternAudio(format.blockAlign * 480u)).Build();
}

Bytes Extensible(uint16_t subTag, uint16_t channels, uint16_t bits, uint16_t validBits,
                 uint32_t mask) {
    const PcmFormat format = PcmFormat::Of(0xFFFE, channels, 48000, bits);
    return WaveBuilder()
        .Chunk("fmt ", ExtensibleFmtBody(format, validBits, mask, subTag))
        .Data(PatternAudio(format.blockAlign * 480u))
        .Build();
}

struct PairCase {
    const char* name;
    Bytes first;
    Bytes second;
    // What the refusal says after "b.wav: formats differ: a.wav is "; null: they combine.
    const char* differ;
    // Both are IClipwerk's 16-bit PCM, which a combine to standard output takes as well.
    bool streams = false;
};

void PrintTo(const PairCase& value, std::ostream* out) { *out << value.name; }

const PairCase kPairs[] = {
    {"Bits", Plain(1, 2, 48000, 16), Plain(1, 2, 48000, 24), "16-bit, this one 24-bit"},
    {"IntegerAndFloat", Plain(1, 2, 48000, 32), Plain(3, 2, 48000, 32),
     "32-bit integer, this one 32-bit IEEE float"},
    {"Subformat", Extensible(3, 2, 32, 32, 0x3), Extensible(1, 2, 32, 32, 0x3),
     "32-bit IEEE float, this one 32-bit integer"},
    {"FloatOfAnotherSize", Plain(3, 1, 48000, 32), Plain(3, 1, 48000, 64),
     "32-bit, this one 64-bit"},
    {"Channels", Plain(1, 2, 48000, 16), Plain(1, 1, 48000, 16), "stereo, this one mono", true},
    {"ManyChannels", Extensible(1, 6, 24, 24, 0x3F), Extensible(1, 2, 24, 24, 0x3),
     "6 channels, this one stereo"},
    {"Rate", Plain(1, 2, 44100, 16), Plain(1, 2, 48000, 16), "44100 Hz, this one 48000 Hz", true},
    {"PlainAndExtensible", Plain(1, 2, 48000, 24), Extensible(1, 2, 24, 24, 0x3), nullptr},
    {"ValidBits", Extensible(1, 2, 24, 20, 0x3), Extensible(1, 2, 24, 24, 0x3), nullptr},
};

class CombineFormats : public ::testing::TestWithParam<PairCase> {
protected:
    CombineFormats() { options_.workDir = dir_.path(); }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }

    TempDir dir_;
    CommandOptions options_;
};

TEST_P(CombineFormats, NamesTheFieldThatDiffersWithBothValues) {
    const PairCase& c = GetParam();
    WriteFile(dir_.File("a.wav"), c.first);
    WriteFile(dir_.File("b.wav"), c.second);
    const CommandResult combined =
        Run({"combine", "-o", "out.wav", "a.wav", "b.wav", "--floor", "0"});
    if (c.differ == nullptr) {
        EXPECT_EQ(0, combined.status) << combined.err;
        const CommandResult info = Run({"info", "--json", "out.wav"});
        EXPECT_EQ(0, info.status) << info.out;
        const ChildRun bits =
            RunChild({"python3", "-c",
                      "import json, sys; f = json.loads(sys.argv[1])['files'][0]['layout']; "
                      "print(f['bits_per_sample'], f['valid_bits_per_sample'], f['frames'])",
                      info.out},
                     true);
        // The first input's valid bits, and every frame of both.
        const uint16_t validBits = GetU16(c.first, 12 + 8 + 18);
        const uint16_t first = GetU16(c.first, 20) == 0xFFFE ? validBits : 0;
        EXPECT_EQ("24 " + std::to_string(first) + " 960\n", bits.output) << info.out;
        return;
    }
    const std::string sentence =
        dir_.File("b.wav") + ": formats differ: " + dir_.File("a.wav") + " is " + c.differ;
    EXPECT_EQ(1, combined.status);
    EXPECT_NE(std::string::npos, combined.err.find(sentence)) << combined.err;
    EXPECT_FALSE(FileExists(dir_.File("out.wav"))) << "refused before anything is written";
    if (!c.streams) {
        return;
    }
    // The same to standard output: nothing on it, the same line.
    const CommandResult streamed = Run({"combine", "-o", "-", "a.wav", "b.wav", "--floor", "0"});
    EXPECT_EQ(1, streamed.status);
    EXPECT_TRUE(streamed.out.empty());
    EXPECT_NE(std::string::npos, streamed.err.find(sentence)) << streamed.err;
}

INSTANTIATE_TEST_SUITE_P(Pairs, CombineFormats, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
