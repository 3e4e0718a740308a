// Every way of asking for pieces cuts at exact sample frames, on sources of three kinds: a time
// becomes its nearest frame (half a frame goes to the later one), equal parts differ by one
// frame at most, a sheet's INDEX 01 lands on its CD frame (1/75 s). Each piece is read back by
// sox and by Python's wave module and compared with the source's audio at its place.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

const PcmFormat kMono22k = PcmFormat::Mono(22050);
const PcmFormat kStereo48k{1, 2, 48000, 192000, 4, 16};

struct ExactCase {
    const char* name;
    PcmFormat format;
    uint64_t sourceFrames;
    std::vector<std::string> args;  // after "divide source.wav"
    std::vector<uint64_t> frames;   // each piece's, named p1.wav, p2.wav, ...
    bool pattern = false;           // the args name the pieces with -o p%d.wav
    const char* listFile = "";      // the text of list.txt (a list or a sheet), when used
};

void PrintTo(const ExactCase& value, std::ostream* out) { *out << value.name; }

class CliExactCuts : public Cli, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(CliExactCuts, EveryPieceHoldsExactlyItsFrames) {
    const ExactCase& c = GetParam();
    const Bytes audio = PatternAudio(c.sourceFrames * c.format.blockAlign);
    WriteFile(dir_.File("source.wav"), CanonicalWave(c.format, audio));
    if (*c.listFile != '\0') {
        const std::string text = c.listFile;
        WriteFile(dir_.File("list.txt"), Bytes(text.begin(), text.end()));
    }
    std::vector<std::string> args = {"divide", "source.wav", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    for (size_t i = 0; !c.pattern && i < c.frames.size(); ++i) {
        args.push_back("p" + std::to_string(i + 1) + ".wav");
    }
    const CommandResult result = Run(args);
    ASSERT_EQ(0, result.status) << result.err;
    uint64_t first = 0;
    for (size_t i = 0; i < c.frames.size(); ++i) {
        const std::string path = dir_.File("p" + std::to_string(i + 1) + ".wav");
        SCOPED_TRACE(path);
        const SoxView sox = ReadWithSox(path);
        ASSERT_TRUE(sox.ok);
        EXPECT_EQ(static_cast<long long>(c.frames[i]), sox.frames);
        EXPECT_EQ(static_cast<int>(c.format.channels), sox.channels);
        EXPECT_EQ(static_cast<int>(c.format.sampleRate), sox.rate);
        const IndependentRead read = ReadIndependently(path);
        ASSERT_TRUE(read.ok) << read.error;
        const size_t from = first * c.format.blockAlign;
        ASSERT_EQ(c.frames[i] * c.format.blockAlign, read.audio.size());
        EXPECT_TRUE(std::equal(read.audio.begin(), read.audio.end(), audio.begin() + from));
        first += c.frames[i];
    }
    EXPECT_EQ(c.sourceFrames, first);
    EXPECT_FALSE(FileExists(dir_.File("p" + std::to_string(c.frames.size() + 1) + ".wav")));
}

const std::vector<std::string> kPattern = {"-o", "p%d.wav"};

std::vector<std::string> With(std::vector<std::string> args, bool pattern) {
    if (pattern) {
        args.insert(args.end(), kPattern.begin(), kPattern.end());
    }
    return args;
}

// CD frames: 588 sample frames at 44.1 kHz, 294 at 22.05 kHz, 640 at 48 kHz.
constexpr const char* kSheet =
    "FILE \"source.wav\" WAVE\n"
    "  TRACK 01 AUDIO\n"
    "    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n"
    "    INDEX 01 00:01:01\n"
    "  TRACK 03 AUDIO\n"
    "    INDEX 00 00:04:00\n"
    "    INDEX 01 00:05:74\n";

INSTANTIATE_TEST_SUITE_P(
    Ways, CliExactCuts,
    ::testing::Values(
        // 44.1 kHz stereo, 10 s and 7 frames: no cut below falls on a 4-frame block by chance, and
        // a rest of less than a millisecond is no piece of its own.
        ExactCase{"Stereo44kCutPoints",
                  PcmFormat::Stereo44k(),
                  441007,
                  {"-t", "1f,3.5s,0:05.753"},
                  {1, 154349, 99357, 187300}},
        ExactCase{"Stereo44kLengths",
                  PcmFormat::Stereo44k(),
                  441007,
                  With({"-l", "10,10,10"}, true),
                  {441, 441, 441, 439684},
                  true},
        ExactCase{"Stereo44kEvery",
                  PcmFormat::Stereo44k(),
                  441007,
                  With({"--every", "2500"}, true),
                  {110250, 110250, 110250, 110257},
                  true},
        ExactCase{"Stereo44kParts",
                  PcmFormat::Stereo44k(),
                  441007,
                  {"--parts", "3"},
                  {147002, 147003, 147002}},
        ExactCase{"Stereo44kLengthsFromAFile",
                  PcmFormat::Stereo44k(),
                  441007,
                  {"-L", "list.txt"},
                  {88200, 154350, 198457},
                  false,
                  "2000\n3.5s\n"},
        ExactCase{"Stereo44kCutPointsFromAFile",
                  PcmFormat::Stereo44k(),
                  441007,
                  With({"-T", "list.txt"}, true),
                  {44104, 44096, 352807},
                  true,
                  "1.0001s\n2s\n"},
        ExactCase{"Stereo44kSheet",
                  PcmFormat::Stereo44k(),
                  441007,
                  {"--cue", "list.txt"},
                  {44100 + 588, 5 * 44100 + 74 * 588 - 44688, 441007 - 5 * 44100 - 74 * 588},
                  false,
                  kSheet},
        // 22.05 kHz mono: 10 ms is 220.5 frames, a half that goes up.
        ExactCase{"Mono22kLengthsOnAHalf", kMono22k, 220503, {"-l", "10,10"}, {221, 220, 220062}},
        ExactCase{"Mono22kCutPointsOnHalves",
                  kMono22k,
                  220503,
                  {"-t", "0:00.01,0:00.03"},
                  {221, 441, 219841}},
        ExactCase{"Mono22kEvery",
                  kMono22k,
                  220503,
                  With({"--every", "1.5s"}, true),
                  {33075, 33075, 33075, 33075, 33075, 33075, 22053},
                  true},
        ExactCase{"Mono22kPartsOfALengthThatDividesByThree",
                  kMono22k,
                  220503,
                  {"--parts", "3"},
                  {73501, 73501, 73501}},
        ExactCase{"Mono22kCutPointsFromAFile",
                  kMono22k,
                  220503,
                  {"-T", "list.txt"},
                  {221, 21829, 198453},
                  false,
                  "0:00.01\n1s\n"},
        ExactCase{"Mono22kLengthsFromAFile",
                  kMono22k,
                  220503,
                  {"-L", "list.txt"},
                  {221, 220282},
                  false,
                  "10\n"},
        ExactCase{"Mono22kSheet",
                  kMono22k,
                  220503,
                  {"--cue", "list.txt"},
                  {22050 + 294, 5 * 22050 + 74 * 294 - 22344, 220503 - 5 * 22050 - 74 * 294},
                  false,
                  kSheet},
        // A cut in frames is that frame, far beyond what 32-bit milliseconds of blocks reach.
        ExactCase{
            "Mono22kTenMillionFrames", kMono22k, 10000441, {"-t", "10000000f"}, {10000000, 441}},
        // 48 kHz stereo, 10 s and 1 frame.
        ExactCase{"Stereo48kCutPoints",
                  kStereo48k,
                  480001,
                  {"-t", "3.5s,0:05.753"},
                  {168000, 108144, 203857}},
        ExactCase{"Stereo48kLengths", kStereo48k, 480001, {"-l", "10,10"}, {480, 480, 479041}},
        ExactCase{"Stereo48kEvery",
                  kStereo48k,
                  480001,
                  With({"--every", "2500"}, true),
                  {120000, 120000, 120000, 120001},
                  true},
        ExactCase{"Stereo48kParts", kStereo48k, 480001, {"--parts", "3"}, {160000, 160001, 160000}},
        ExactCase{"Stereo48kLengthsFromAFile",
                  kStereo48k,
                  480001,
                  {"-L", "list.txt"},
                  {96000, 168000, 216001},
                  false,
                  "2000\n3.5s\n"},
        ExactCase{"Stereo48kCutPointsFromAFile",
                  kStereo48k,
                  480001,
                  With({"-T", "list.txt"}, true),
                  {48005, 47995, 384001},
                  true,
                  "1.0001s\n2s\n"},
        ExactCase{"Stereo48kSheet",
                  kStereo48k,
                  480001,
                  {"--cue", "list.txt"},
                  {48640, 287360 - 48640, 480001 - 287360},
                  false,
                  kSheet}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
