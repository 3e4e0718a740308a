// `clipwerk divide` and `clipwerk combine` take any PCM WAVE file that the frame-exact interface
// reads (24-bit six channels in an extensible header, float, 8-bit, chunks before fmt, RF64),
// although IClipwerk refuses them: the audio of the pieces, and of a combine of them, is the
// source's byte for byte as ffmpeg and sox read it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/child_output.h"
#include "tests/support/made_file.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_reads.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

struct LayoutCase {
    const char* name;
    std::vector<std::string> maker;  // a program that writes OUT; empty: `bytes` is the file
    Bytes (*bytes)();
    bool soxReads;  // sox reads the container (it does not read RF64)
};

void PrintTo(const LayoutCase& value, std::ostream* out) { *out << value.name; }

Bytes Extensible24Six() {
    const PcmFormat format = PcmFormat::Of(0xFFFE, 6, 48000, 24);
    return WaveBuilder()
        .Chunk("fmt ", ExtensibleFmtBody(format, 24, 0x3F, 1))
        .Data(PatternAudio(18 * 1001))
        .Build();
}

Bytes Float32() {
    return WaveBuilder()
        .Fmt(PcmFormat::Of(3, 2, 44100, 32))
        .Fact(777)
        .Data(PatternAudio(8 * 777))
        .Build();
}

Bytes EightBit() {
    return WaveBuilder().Fmt(PcmFormat::Of(1, 1, 8000, 8)).Data(PatternAudio(1201)).Build();
}

// What field recorders write: room for ds64, bext and iXML before fmt, tags behind the audio.
Bytes Recorder() {
    return WaveBuilder()
        .Chunk("JUNK", Bytes(28, 0))
        .Chunk("bext", BextBody(86400))
        .Chunk("iXML", Bytes(41, 'x'))
        .Fmt(PcmFormat::Of(1, 2, 48000, 24))
        .Data(PatternAudio(6 * 960))
        .Chunk("LIST", ListBody("INFO", {{"INAM", "Take 3"}}))
        .Build();
}

const LayoutCase kCases[] = {
    {"extensible_24bit_6ch", {}, Extensible24Six, true},
    {"float32", {}, Float32, true},
    {"pcm8", {}, EightBit, true},
    {"junk_bext_ixml_before_fmt", {}, Recorder, true},
    {"sox_24bit_6ch",
     {"sox", "-n", "-b", "24", "-c", "6", "-r", "48000", "OUT", "synth", "0.05", "sine", "440"},
     nullptr,
     true},
    {"ffmpeg_rf64",
     {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.05", "-ac", "2",
      "-c:a", "pcm_s24le", "-rf64", "always", "-y", "OUT"},
     nullptr,
     false},
};

class AnyLayout : public ::testing::TestWithParam<LayoutCase> {
protected:
    AnyLayout() { options_.workDir = dir_.path(); }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }

    void Make(const LayoutCase& param) {
        MakeFile(dir_.File("source.wav"), param.bytes, param.maker);
    }

    // The audio of the named files one after another, as each reader takes it out.
    std::string Audio(const std::vector<std::string>& names, bool sox) {
        std::string all;
        for (const std::string& name : names) {
            all += sox ? SoxAudio(dir_.File(name)) : FfmpegAudio(dir_.File(name));
        }
        return all;
    }

    TempDir dir_;
    CommandOptions options_;
};

const std::vector<std::string> kPieces = {"a.wav", "b.wav", "c.wav"};

TEST_P(AnyLayout, DividesIntoPiecesThatHoldTheSourceAudioExactly) {
    const LayoutCase& param = GetParam();
    ASSERT_NO_FATAL_FAILURE(Make(param));
    const CommandResult divided =
        Run({"divide", "source.wav", "--parts", "3", "a.wav", "b.wav", "c.wav"});
    ASSERT_EQ(divided.status, 0) << divided.err << divided.out;
    const std::string source = FfmpegAudio(dir_.File("source.wav"));
    ASSERT_FALSE(source.empty());
    for (const std::string& piece : kPieces) {
        EXPECT_FALSE(FfmpegAudio(dir_.File(piece)).empty()) << piece;
    }
    EXPECT_TRUE(Audio(kPieces, false) == source);
    if (param.soxReads) {
        EXPECT_TRUE(Audio(kPieces, true) == SoxAudio(dir_.File("source.wav")));
    }
}

TEST_P(AnyLayout, CombinesItsPiecesBackIntoTheSourceAudio) {
    const LayoutCase& param = GetParam();
    ASSERT_NO_FATAL_FAILURE(Make(param));
    const CommandResult divided =
        Run({"divide", "source.wav", "--parts", "3", "a.wav", "b.wav", "c.wav"});
    ASSERT_EQ(divided.status, 0) << divided.err << divided.out;
    const CommandResult combined = Run({"combine", "-o", "joined.wav", "a.wav", "b.wav", "c.wav"});
    ASSERT_EQ(combined.status, 0) << combined.err << combined.out;
    const std::string source = FfmpegAudio(dir_.File("source.wav"));
    ASSERT_FALSE(source.empty());
    EXPECT_TRUE(FfmpegAudio(dir_.File("joined.wav")) == source);
    if (param.soxReads) {
        EXPECT_TRUE(SoxAudio(dir_.File("joined.wav")) == SoxAudio(dir_.File("source.wav")));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AnyLayout, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
