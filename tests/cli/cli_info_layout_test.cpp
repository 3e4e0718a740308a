// `clipwerk info` shows any PCM WAVE file as the frame-exact interface reads it: the container
// (RIFF, RF64), the format fully (integer or float, bits and valid bits, channel mask), the frame
// count (checked against ffprobe's), bext's time reference, iXML, LIST INFO tags, cue points and
// an ID3v1 tag behind the RIFF chunk; the same in --json. A file that only that interface takes
// carries a line saying that IClipwerk would refuse it, and why; a canonical file carries none;
// a layout that the frame-exact interface refuses too says so with its reason.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/child_output.h"
#include "tests/support/made_file.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

// One line of what --json says of the first file's layout, for comparing with a table.
constexpr const char* kSummary = R"(import json, sys
f = json.loads(sys.argv[1])["files"][0]["layout"]
if not f["accepted"]:
    print("refused:", f["reason"], "| iclipwerk", f["iclipwerk_accepted"])
    sys.exit(0)
bext = f.get("bext")
print("%s tag %d/%d %s %d/%d bits, %d ch, mask %d, %d frames, bext %s, tags %s, cues %d/%d, "
      "after %d id3v1 %s, iclipwerk %s" % (
    f["container"], f["format_tag"], f.get("sub_format_tag", 0), f["sample_kind"],
    f["bits_per_sample"], f["valid_bits_per_sample"], f["channels"], f["channel_mask"],
    f["frames"], "-" if bext is None else bext["time_reference"],
    ",".join(t["id"] for t in f.get("info_tags", [])) or "-", f["cue_points"], f["cue_labels"],
    f["bytes_after_riff"], f["id3v1_tag"], f["iclipwerk_accepted"]))
)";

struct FileCase {
    const char* name;
    std::vector<std::string> maker;  // a program that writes OUT; empty: `bytes` is the file
    Bytes (*bytes)();
    std::string summary;             // of --json's layout
    std::vector<std::string> lines;  // in the text, each contained in one of its lines
    // What the line saying that IClipwerk would refuse the file holds; null: there is none.
    const char* iclipwerkReason;
};

void PrintTo(const FileCase& value, std::ostream* out) { *out << value.name; }

const char* const kIClipwerkLine = "  IClipwerk: the COM interface IClipwerk would refuse it: ";

// A field recorder's file: JUNK, bext and iXML before fmt; tags, cue points with labels behind
// the audio; an ID3v1 tag behind the RIFF chunk.
Bytes RecorderFile() {
    return WaveBuilder()
        .Chunk("JUNK", Bytes(28, 0))
        .Chunk("bext", BextBody(86400))
        .Chunk("iXML", Bytes(41, 'x'))
        .Fmt(PcmFormat::Of(1, 2, 48000, 24))
        .Data(PatternAudio(6 * 480))
        .Chunk("LIST", ListBody("INFO", {{"INAM", "Take 3"}, {"IART", "Field unit"}}))
        .Chunk("cue ", CueBody({{1, 10}, {2, 300}}))
        .Chunk("LIST", ListBody("adtl", {{"labl", "start"}, {"labl", "end"}}, {1, 2}))
        .Trailing(Id3v1Tag())
        .Build();
}

Bytes Extensible24Bit() {
    const PcmFormat format = PcmFormat::Of(0xFFFE, 2, 96000, 24);
    return WaveBuilder()
        .Chunk("fmt ", ExtensibleFmtBody(format, 20, 0x3, 1))
        .Data(PatternAudio(6 * 960))
        .Build();
}

Bytes Canonical() { return CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(4 * 441)); }

// An RF64 file whose data chunk claims more than the file holds.
Bytes CutRf64() {
    return WaveBuilder()
        .Container("RF64")
        .RiffSize(0xFFFFFFFFu)
        .Chunk("ds64", Ds64Body(400000, 400000, 100000))
        .Fmt(PcmFormat::Stereo44k())
        .DataClaiming(0xFFFFFFFFu, PatternAudio(400))
        .Build();
}

const std::vector<FileCase> kFiles = {
    {"Sox24Bit6Channels",
     {"sox", "-n", "-r", "48000", "-b", "24", "-c", "6", "OUT", "synth", "0.1", "sine", "440"},
     nullptr,
     "RIFF tag 65534/1 integer 24/24 bits, 6 ch, mask 63, 4800 frames, bext -, tags -, cues 0/0, "
     "after 0 id3v1 False, iclipwerk False",
     {"  layout:   RIFF: 4800 frames (0.100 s), 86400 bytes of audio at offset 80",
      "  samples:  24-bit integer, 6 channels, 48000 Hz, block align 18, 864000 bytes/s, channel "
      "mask 0x0000003F"},
     "not a 16-bit PCM file: its samples are 24-bit PCM, 6 channels"},
    {"SoxFloat32",
     {"sox", "-n", "-r", "48000", "-b", "32", "-e", "floating-point", "-c", "2", "OUT", "synth",
      "0.05", "sine", "440"},
     nullptr,
     "RIFF tag 3/0 float 32/0 bits, 2 ch, mask 0, 2400 frames, bext -, tags -, cues 0/0, after 0 "
     "id3v1 False, iclipwerk False",
     {"  samples:  32-bit IEEE float, stereo, 48000 Hz, block align 8, 384000 bytes/s"},
     "not a 16-bit PCM file: it is IEEE float (format tag 3), 32-bit, stereo"},
    {"Sox8Bit",
     {"sox", "-n", "-r", "8000", "-b", "8", "-c", "1", "OUT", "synth", "0.05", "sine", "440"},
     nullptr,
     "RIFF tag 1/0 integer 8/0 bits, 1 ch, mask 0, 400 frames, bext -, tags -, cues 0/0, after 0 "
     "id3v1 False, iclipwerk False",
     {"  samples:  8-bit integer, mono, 8000 Hz, block align 1, 8000 bytes/s"},
     "8-bit"},
    {"FfmpegRf64",
     {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=d=0.2", "-rf64", "always", "-c:a",
      "pcm_s24le", "OUT"},
     nullptr,
     "RF64 tag 65534/1 integer 24/24 bits, 1 ch, mask 4, 8820 frames, bext -, tags ISFT, cues "
     "0/0, after 0 id3v1 False, iclipwerk False",
     {"  layout:   RF64: 8820 frames (0.200 s), 26460 bytes of audio at offset 138",
      "  other:    \"ds64\" at 12 (28 bytes)", "not a WAVE file: it begins with \"RF64\""},
     "not a WAVE file: it begins with \"RF64\", not \"RIFF\""},
    {"FfmpegBext",
     {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=d=0.2", "-write_bext", "1",
      "-metadata", "time_reference=158760000", "-metadata", "title=Take3", "-c:a", "pcm_s16le",
      "OUT"},
     nullptr,
     "RIFF tag 1/0 integer 16/0 bits, 1 ch, mask 0, 8820 frames, bext 158760000, tags INAM,ISFT, "
     "cues 0/0, after 0 id3v1 False, iclipwerk True",
     {"  bext:     time reference 158760000 (1:00:00.000 after midnight)",
      "  tags:     \"INAM\" \"Take3\""},
     nullptr},
    {"Ffmpeg6Channels",
     {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=d=0.1", "-af",
      "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "pcm_s16le", "OUT"},
     nullptr,
     "RIFF tag 65534/1 integer 16/16 bits, 6 ch, mask 63, 4410 frames, bext -, tags ISFT, cues "
     "0/0, after 0 id3v1 False, iclipwerk False",
     {"channel mask 0x0000003F"},
     "6 channels"},
    {"BuilderRecorderFile",
     {},
     RecorderFile,
     "RIFF tag 1/0 integer 24/0 bits, 2 ch, mask 0, 480 frames, bext 86400, tags INAM,IART, cues "
     "2/2, after 128 id3v1 True, iclipwerk False",
     {"  bext:     time reference 86400 (1.800 s after midnight)", "  iXML:     41 bytes",
      "  tags:     \"INAM\" \"Take 3\", \"IART\" \"Field unit\"", "  cues:     2 points, 2 labels",
      "  other:    \"JUNK\" at 12 (28 bytes), \"bext\" at 48 (602 bytes), \"iXML\" at 658",
      "  after:    128 bytes follow its RIFF chunk", "an ID3v1 tag at their end",
      "its first chunk is \"JUNK\""},
     "its first chunk is \"JUNK\", not the format chunk \"fmt \""},
    {"BuilderExtensible24Bit",
     {},
     Extensible24Bit,
     "RIFF tag 65534/1 integer 24/20 bits, 2 ch, mask 3, 960 frames, bext -, tags -, cues 0/0, "
     "after 0 id3v1 False, iclipwerk False",
     {"  samples:  24-bit integer (20 valid bits), stereo, 96000 Hz, block align 6, 576000 "
      "bytes/s, channel mask 0x00000003"},
     "in a WAVE_FORMAT_EXTENSIBLE header (format tag 0xFFFE)"},
    {"BuilderCanonical",
     {},
     Canonical,
     "RIFF tag 1/0 integer 16/0 bits, 2 ch, mask 0, 441 frames, bext -, tags -, cues 0/0, after 0 "
     "id3v1 False, iclipwerk True",
     {"file.wav: accepted"},
     nullptr},
    {"BuilderCutRf64",
     {},
     CutRf64,
     "refused: the data chunk claims more bytes than the file holds (at byte 72) | iclipwerk False",
     {"  layout:   the frame-exact interface IClipwerkFrames refuses it too: the data chunk claims "
      "more bytes than the file holds"},
     nullptr},
};

class InfoLayout : public ::testing::TestWithParam<FileCase> {
protected:
    InfoLayout() { options_.workDir = dir_.path(); }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }

    // Writes the case's file as file.wav.
    void Make(const FileCase& param) { MakeFile(dir_.File("file.wav"), param.bytes, param.maker); }

    TempDir dir_;
    CommandOptions options_;
};

TEST_P(InfoLayout, ShowsTheFileAsTheFrameExactInterfaceReadsIt) {
    const FileCase& param = GetParam();
    ASSERT_NO_FATAL_FAILURE(Make(param));
    const CommandResult json = Run({"info", "--json", "file.wav"});
    const ChildRun summary = RunChild({"python3", "-c", kSummary, json.out}, true);
    EXPECT_EQ(param.summary + "\n", summary.output) << json.out;

    const CommandResult text = Run({"info", "file.wav"});
    for (const std::string& line : param.lines) {
        EXPECT_NE(std::string::npos, text.out.find(line)) << line << "\n" << text.out;
    }
    const size_t line = text.out.find(kIClipwerkLine);
    if (param.iclipwerkReason == nullptr) {
        EXPECT_EQ(std::string::npos, line) << text.out;
    } else {
        ASSERT_NE(std::string::npos, line) << text.out;
        const std::string said = text.out.substr(line, text.out.find('\n', line) - line);
        EXPECT_NE(std::string::npos, said.find(param.iclipwerkReason)) << said;
    }
}

// The frame count that info shows is ffprobe's, where the layout is accepted.
TEST_P(InfoLayout, CountsTheFramesThatFfprobeCounts) {
    const FileCase& param = GetParam();
    if (param.summary.rfind("refused", 0) == 0) {
        return;  // no frames to compare: ffprobe reads what is there of a cut file
    }
    ASSERT_NO_FATAL_FAILURE(Make(param));
    const ChildRun probe =
        RunChild({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                  "stream=duration_ts", "-of", "csv=p=0", dir_.File("file.wav")});
    ASSERT_TRUE(probe.started && probe.status == 0) << probe.output;
    const std::string frames = probe.output.substr(0, probe.output.find_first_of("\r\n"));
    EXPECT_NE(std::string::npos, param.summary.find(", " + frames + " frames,"))
        << frames << " " << param.summary;
}

// A 6 GiB RF64 file, sparse: info shows its 64-bit sizes whole, and ffprobe counts its frames
// as info does.
TEST(InfoLongLayout, ShowsSizesPast4GiB) {
    constexpr uint64_t kFileSize = uint64_t{6} << 30;
    constexpr uint64_t kAudio = kFileSize - 80;
    TempDir dir;
    const std::string path = dir.File("long.wav");
    WriteFile(path, WaveBuilder()
                        .Container("RF64")
                        .RiffSize(0xFFFFFFFFu)
                        .Chunk("ds64", Ds64Body(kFileSize - 8, kAudio, kAudio / 4))
                        .Fmt(PcmFormat::Stereo44k())
                        .DataClaiming(0xFFFFFFFFu, {})
                        .Build());
    ASSERT_EQ("", GrowFile(path, kFileSize));
    CommandOptions options;
    options.workDir = dir.path();
    const CommandResult text = RunCommand({"info", "long.wav"}, options);
    const std::string frames = std::to_string(kAudio / 4);
    EXPECT_NE(std::string::npos, text.out.find("  layout:   RF64: " + frames + " frames"))
        << text.out;
    EXPECT_NE(std::string::npos,
              text.out.find(std::to_string(kAudio) + " bytes of audio at offset 80"))
        << text.out;
    const ChildRun probe =
        RunChild({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                  "stream=duration_ts", "-of", "csv=p=0", path});
    EXPECT_EQ(frames, probe.output.substr(0, probe.output.find_first_of("\r\n"))) << probe.output;
}

INSTANTIATE_TEST_SUITE_P(Files, InfoLayout, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
