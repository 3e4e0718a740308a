// clipwerk repair on what a killed job of the frame-exact interface leaves: a header with a JUNK
// room (or a ds64 chunk) first, metadata before the audio and a fact chunk for float, whose sizes
// count less than the audio behind it, or none of it. Repaired, the file is byte for byte what a
// finished job would have written for the whole frames it holds (an odd data size keeps the byte
// behind it as its pad, or loses its last frame), and ffprobe and sox read that many frames.
// A file that holds what its header says, or that repair cannot mend, is left as it was.
#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/child_output.h"
#include "tests/support/riff_chunks.h"
#include "tests/support/tool_reads.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

constexpr uint32_t kDeferred = 0xFFFFFFFFu;

struct Sizes {
    uint64_t riff = 0;
    uint64_t data = 0;
    uint64_t frames = 0;
};

// A header up to and including the data chunk's, with these sizes.
using HeadMaker = Bytes (*)(const Sizes&);

WaveBuilder JunkRoom() {
    WaveBuilder builder;
    builder.Chunk("JUNK", Bytes(28, 0));
    return builder;
}

Bytes Finish(WaveBuilder builder, const Sizes& sizes) {
    return builder.DataClaiming(static_cast<uint32_t>(sizes.data), {})
        .RiffSize(static_cast<uint32_t>(sizes.riff))
        .Build();
}

Bytes SixteenBit(const Sizes& sizes) {
    return Finish(JunkRoom().Fmt(PcmFormat::Stereo44k()), sizes);
}

Bytes TwentyFourBitExtensible(const Sizes& sizes) {
    const Bytes fmt = ExtensibleFmtBody(PcmFormat::Of(1, 2, 48000, 24), 24, 3, 1);
    return Finish(JunkRoom()
                      .Chunk("fmt ", fmt)
                      .Chunk("bext", BextBody(172800000))
                      .Chunk("LIST", ListBody("INFO", {{"INAM", "Take one"}})),
                  sizes);
}

Bytes FloatWithFact(const Sizes& sizes) {
    return Finish(
        JunkRoom().Fmt(PcmFormat::Of(3, 2, 44100, 32), 2).Fact(static_cast<uint32_t>(sizes.frames)),
        sizes);
}

Bytes TwentyFourBitMono(const Sizes& sizes) {
    return Finish(JunkRoom().Fmt(PcmFormat::Of(1, 1, 48000, 24)), sizes);
}

// RF64 keeps its sizes in ds64 and says 0xFFFFFFFF in the 32-bit fields.
Bytes Rf64(const Sizes& sizes) {
    WaveBuilder builder;
    builder.Container("RF64")
        .Chunk("ds64", Ds64Body(sizes.riff, sizes.data, sizes.frames))
        .Fmt(PcmFormat::Stereo44k());
    return builder.DataClaiming(kDeferred, {}).RiffSize(kDeferred).Build();
}

struct MendCase {
    const char* name;
    HeadMaker head;
    uint16_t blockAlign;
    uint64_t frames;     // whole frames the job wrote
    uint32_t partial;    // bytes of a frame it had begun
    uint64_t countedBy;  // frames the killed header counts
    uint64_t kept;       // frames the repaired header counts
    bool padKept;        // the byte behind the odd data size stays as its pad
    int bits;            // as sox reads them
    int channels;
};

void PrintTo(const MendCase& value, std::ostream* out) { *out << value.name; }

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The file as the killed job left it, and as a finished job would have written its kept frames.
struct Files {
    Bytes killed;
    Bytes repaired;
};

Files Make(const MendCase& c) {
    const Bytes audio = PatternAudio(c.frames * c.blockAlign + c.partial, 13);
    const size_t headBytes = c.head({}).size();
    const uint64_t counted = c.countedBy * c.blockAlign;
    const Bytes killed = Join(c.head({headBytes + counted - 8, counted, c.countedBy}), audio);
    const uint64_t data = c.kept * c.blockAlign;
    const uint64_t length = headBytes + data + (c.padKept ? 1 : 0);
    const Bytes kept(audio.begin(), audio.begin() + static_cast<long>(length - headBytes));
    return {killed, Join(c.head({length - 8, data, c.kept}), kept)};
}

class RepairLayouts : public Cli, public ::testing::WithParamInterface<MendCase> {};

TEST_P(RepairLayouts, CountsTheWholeFramesItHolds) {
    const MendCase& c = GetParam();
    const Files files = Make(c);
    const std::string path = dir_.File("left.wav");
    WriteFile(path, files.killed);
    const CommandResult plan = Run({"repair", "left.wav"});
    EXPECT_EQ(0, plan.status) << plan.err;
    EXPECT_NE(std::string::npos, plan.out.find("nothing written")) << plan.out;
    EXPECT_EQ(files.killed, ReadFile(path));

    const CommandResult result = Run({"repair", "left.wav", "--yes"});
    EXPECT_EQ(0, result.status) << result.out << result.err;
    EXPECT_NE(std::string::npos, result.out.find("repaired: " + std::to_string(c.kept) + " frames"))
        << result.out;
    EXPECT_EQ(files.repaired, ReadFile(path));
    EXPECT_EQ(std::to_string(c.kept), FfprobeFrames(path));
    const SoxView sox = ReadWithSox(path);
    ASSERT_TRUE(sox.ok);
    EXPECT_EQ(static_cast<long long>(c.kept), sox.frames);
    EXPECT_EQ(c.bits, sox.bits);
    EXPECT_EQ(c.channels, sox.channels);
    const CommandResult info = Run({"info", "left.wav"});
    EXPECT_EQ(0, info.status) << info.out << info.err;

    const CommandResult again = Run({"repair", "left.wav", "--yes"});
    EXPECT_EQ(0, again.status);
    EXPECT_NE(std::string::npos, again.out.find("nothing to repair")) << again.out;
    EXPECT_EQ(files.repaired, ReadFile(path));
}

INSTANTIATE_TEST_SUITE_P(
    Killed, RepairLayouts,
    ::testing::Values(
        MendCase{"SixteenBitCountingNothing", SixteenBit, 4, 3000, 3, 0, 3000, false, 16, 2},
        MendCase{"TwentyFourBitExtensibleWithBextAndList", TwentyFourBitExtensible, 6, 2000, 5, 0,
                 2000, false, 24, 2},
        MendCase{"FloatWithItsFactCount", FloatWithFact, 8, 1500, 7, 0, 1500, false, 32, 2},
        MendCase{"Rf64WhoseDs64CountsTooLittle", Rf64, 4, 4000, 2, 1700, 4000, false, 16, 2},
        MendCase{"OddDataSizeKeepsTheByteBehindAsItsPad", TwentyFourBitMono, 3, 1001, 1, 0, 1001,
                 true, 24, 1},
        MendCase{"OddDataSizeWithNoByteBehindLosesItsLastFrame", TwentyFourBitMono, 3, 1001, 0, 0,
                 1000, false, 24, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct LeftCase {
    const char* name;
    Bytes file;
    int status;
    const char* words;
};

void PrintTo(const LeftCase& value, std::ostream* out) { *out << value.name; }

Bytes Whole() { return JunkRoom().Fmt(PcmFormat::Stereo44k()).Data(PatternAudio(400)).Build(); }

class RepairLeavesAlone : public Cli, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(RepairLeavesAlone, AndSaysWhy) {
    const LeftCase& c = GetParam();
    const std::string path = dir_.File("file.wav");
    WriteFile(path, c.file);
    const CommandResult result = Run({"repair", "file.wav", "--yes"});
    EXPECT_EQ(c.status, result.status);
    EXPECT_NE(std::string::npos, (result.out + result.err).find(c.words))
        << result.out << result.err;
    EXPECT_EQ(c.file, ReadFile(path));
}

INSTANTIATE_TEST_SUITE_P(
    Files, RepairLeavesAlone,
    ::testing::Values(
        LeftCase{"Finished", Whole(), 0, "nothing to repair: its header counts the audio"},
        LeftCase{"FinishedRf64", Join(Rf64({80 + 400 - 8, 400, 100}), PatternAudio(400)), 0,
                 "nothing to repair: its header counts the audio"},
        LeftCase{"Rf64WithoutDs64",
                 WaveBuilder().Container("RF64").Fmt(PcmFormat::Stereo44k()).Data({}).Build(), 1,
                 "its first chunk is not the whole ds64 chunk that an RF64 file needs"},
        LeftCase{"NotWave", WaveBuilder().Container("RIFF").Chunk("JUNK", Bytes(28, 0)).Build(), 1,
                 "not repairable"},
        LeftCase{"AChunkFollowsTheData",
                 JunkRoom()
                     .Fmt(PcmFormat::Stereo44k())
                     .Data(PatternAudio(400))
                     .Chunk("LIST", ListBody("INFO", {{"INAM", "x"}}))
                     .Trailing(PatternAudio(40))
                     .Build(),
                 1, "follows its data chunk"},
        LeftCase{"AChunkIdThatIsNoId",
                 Join(JunkRoom().Fmt(PcmFormat::Stereo44k()).Build(),
                      Bytes{1, 2, 3, 4, 0, 0, 0, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0}),
                 1, "is not four printable characters"},
        LeftCase{"AChunkCutShortBeforeTheData",
                 Join(JunkRoom().Fmt(PcmFormat::Stereo44k()).Build(),
                      Bytes{'b', 'e', 'x', 't', 0, 4, 0, 0, 'x'}),
                 1, "runs past what was read of the file, before any data chunk"},
        LeftCase{"NoFormatBeforeTheData", Finish(JunkRoom(), {36 + 8 - 8 + 8, 0, 0}), 1,
                 "its data chunk comes before any format chunk"}),
    [](const auto& info) { return std::string(info.param.name); });

// The command's own combine into a new file, killed (SIGKILL) once it has written some of its
// audio: its header counts none of it. Repaired, it holds the whole frames it had copied, the
// start of the first input, as sox and Python's wave read it.
class RepairKilled : public Cli {};

TEST_F(RepairKilled, AKilledCombineIsRepairedToTheFramesItCopied) {
    Source("long.wav", 600);
    const std::string out = dir_.File("out.wav");
    const int pid = StartCommand(
        {"combine", "-o", "out.wav", "long.wav", "long.wav", "--no-progress"}, options_);
    ASSERT_TRUE(WaitFor([&] { return FileExists(out) && FileSize(out) > (1u << 20); }));
    ASSERT_TRUE(Freeze(pid));
    ASSERT_EQ(0, ::kill(pid, SIGKILL));
    EXPECT_EQ(128 + SIGKILL, FinishCommand(pid, options_).status);
    const uint64_t left = FileSize(out);
    ASSERT_LT(left, audio_.size()) << "the combine had copied past its first input";
    const CommandResult before = Run({"info", "out.wav"});
    EXPECT_NE(0, before.status) << before.out;

    const CommandResult result = Run({"repair", "out.wav", "--yes"});
    ASSERT_EQ(0, result.status) << result.out << result.err;
    const RiffChunks chunks = ReadRiffChunks(out);
    ASSERT_TRUE(chunks.ok) << chunks.error;
    EXPECT_EQ("JUNK", chunks.chunks.front().id);
    const RiffChunk* data = chunks.Find("data");
    ASSERT_NE(nullptr, data);
    const uint64_t frames = (left - data->body()) / 4;
    EXPECT_EQ(frames * 4, data->size);
    EXPECT_EQ(std::to_string(frames), FfprobeFrames(out));
    ExpectPiece(out, 0, frames);
}

}  // namespace
}  // namespace clipwerk::test
