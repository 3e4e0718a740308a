// `clipwerk info`'s verdict is that of the command's own jobs: a file that only the frame-exact
// interface takes (24-bit, float, RF64, extensible, bext before fmt) is accepted, its first line
// says that clipwerk divide and combine take it, and a line of its own says that the COM
// interface IClipwerk would refuse it and why; --json says the same in its fields. A file that
// the jobs refuse (the frame-exact interface refuses its layout too, or bytes follow its RIFF
// chunk) stays rejected, and a canonical file has no IClipwerk line at all.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/child_output.h"
#include "tests/support/json_schema.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

// The verdict fields of the first file of an info document, on one line.
constexpr const char* kVerdict = R"(import json, sys
f = json.loads(sys.argv[1])["files"][0]
layout = f["layout"]
print("accepted %s, reason %s, jobs %s, jobs reason %s, layout %s, iclipwerk %s" % (
    f["accepted"], "reason" in f, f["jobs_accepted"], "jobs_reason" in f, layout["accepted"],
    layout["iclipwerk_accepted"]))
print(layout.get("iclipwerk_reason", ""))
)";

const PcmFormat kStereo = PcmFormat::Stereo44k();

Bytes Pcm24() {
    return WaveBuilder().Fmt(PcmFormat::Of(1, 2, 48000, 24)).Data(PatternAudio(6 * 480)).Build();
}

Bytes Float32() {
    return WaveBuilder().Fmt(PcmFormat::Of(3, 2, 48000, 32)).Data(PatternAudio(8 * 480)).Build();
}

Bytes Rf64() {
    const Bytes audio = PatternAudio(4 * 441);
    const uint64_t riffSize = 4 + (8 + 28) + (8 + 16) + 8 + audio.size();
    return WaveBuilder()
        .Container("RF64")
        .RiffSize(0xFFFFFFFFu)
        .Chunk("ds64", Ds64Body(riffSize, audio.size(), 441))
        .Fmt(kStereo)
        .DataClaiming(0xFFFFFFFFu, audio)
        .Build();
}

Bytes Extensible6Channels() {
    const PcmFormat format = PcmFormat::Of(0xFFFE, 6, 48000, 16);
    return WaveBuilder()
        .Chunk("fmt ", ExtensibleFmtBody(format, 16, 0x3F, 1))
        .Data(PatternAudio(12 * 480))
        .Build();
}

Bytes BextBeforeFmt() {
    return WaveBuilder()
        .Chunk("bext", BextBody(480000))
        .Fmt(kStereo)
        .Data(PatternAudio(4 * 441))
        .Build();
}

Bytes Canonical() { return CanonicalWave(kStereo, PatternAudio(4 * 441)); }

// An RF64 file whose data chunk claims more than the file holds: both interfaces refuse it.
Bytes CutRf64() {
    return WaveBuilder()
        .Container("RF64")
        .RiffSize(0xFFFFFFFFu)
        .Chunk("ds64", Ds64Body(400000, 400000, 100000))
        .Fmt(kStereo)
        .DataClaiming(0xFFFFFFFFu, PatternAudio(400))
        .Build();
}

// A canonical file whose sizes count only its first half, as an in-place divide leaves its
// source between its patch and its cut: the layout reads right, the bytes behind it stay refused.
Bytes CountsItsFirstHalf() {
    Bytes file = Canonical();
    SetU32(file, 4, 36 + 4 * 220);
    SetU32(file, 40, 4 * 220);
    return file;
}

const char* const kTakenLine =
    "file.wav: accepted: clipwerk divide and combine take it, through the frame-exact interface "
    "IClipwerkFrames";
const char* const kIClipwerkLine = "  IClipwerk: the COM interface IClipwerk would refuse it: ";

struct VerdictCase {
    const char* name;
    Bytes (*file)();
    int status;
    const char* firstLine;  // after the folder
    // IClipwerk's reason, in its own line and in --json; null when IClipwerk takes the file.
    const char* iclipwerkReason;
    const char* json;  // the first line of kVerdict's summary
};

void PrintTo(const VerdictCase& value, std::ostream* out) { *out << value.name; }

const VerdictCase kCases[] = {
    {"Pcm24Bit", Pcm24, 0, kTakenLine, "not a 16-bit PCM file: its samples are 24-bit PCM, stereo",
     "accepted True, reason False, jobs True, jobs reason False, layout True, iclipwerk False"},
    {"Float32", Float32, 0, kTakenLine,
     "not a 16-bit PCM file: it is IEEE float (format tag 3), 32-bit, stereo",
     "accepted True, reason False, jobs True, jobs reason False, layout True, iclipwerk False"},
    {"Rf64", Rf64, 0, kTakenLine, "not a WAVE file: it begins with \"RF64\", not \"RIFF\"",
     "accepted True, reason False, jobs True, jobs reason False, layout True, iclipwerk False"},
    {"Extensible6Channels", Extensible6Channels, 0, kTakenLine,
     "it is 16-bit PCM with 6 channels, in a WAVE_FORMAT_EXTENSIBLE header (format tag 0xFFFE)",
     "accepted True, reason False, jobs True, jobs reason False, layout True, iclipwerk False"},
    {"BextBeforeFmt", BextBeforeFmt, 0, kTakenLine,
     "its first chunk is \"bext\", not the format chunk \"fmt \", which must come first",
     "accepted True, reason False, jobs True, jobs reason False, layout True, iclipwerk False"},
    {"Canonical", Canonical, 0, "file.wav: accepted", nullptr,
     "accepted True, reason False, jobs True, jobs reason False, layout True, iclipwerk True"},
    {"CutRf64", CutRf64, 1, "file.wav: rejected: not a WAVE file: it begins with \"RF64\"", nullptr,
     "accepted False, reason True, jobs False, jobs reason False, layout False, iclipwerk False"},
    {"CountsItsFirstHalf", CountsItsFirstHalf, 1, "file.wav: rejected: 884 bytes follow its RIFF",
     "its length (1808 bytes) does not match its RIFF header, which announces 924 bytes",
     "accepted False, reason True, jobs False, jobs reason True, layout True, iclipwerk False"},
};

class InfoVerdict : public ::testing::TestWithParam<VerdictCase> {
protected:
    InfoVerdict() { options_.workDir = dir_.path(); }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }

    TempDir dir_;
    CommandOptions options_;
};

TEST_P(InfoVerdict, IsTheVerdictOfTheCommandsJobs) {
    const VerdictCase& c = GetParam();
    WriteFile(dir_.File("file.wav"), c.file());
    const CommandResult text = Run({"info", "file.wav"});
    EXPECT_EQ(c.status, text.status) << text.out << text.err;
    const std::string first = text.out.substr(0, text.out.find('\n'));
    EXPECT_EQ(0u, first.find(dir_.File(c.firstLine))) << first;
    if (std::string(c.firstLine) == "file.wav: accepted") {
        EXPECT_EQ(dir_.File(c.firstLine), first);
    }
    const size_t line = text.out.find(kIClipwerkLine);
    if (c.iclipwerkReason == nullptr) {
        EXPECT_EQ(std::string::npos, line) << text.out;
    } else {
        ASSERT_NE(std::string::npos, line) << text.out;
        const std::string said = text.out.substr(line, text.out.find('\n', line) - line);
        EXPECT_NE(std::string::npos, said.find(c.iclipwerkReason)) << said;
    }

    const CommandResult json = Run({"info", "--json", "file.wav"});
    EXPECT_EQ(c.status, json.status) << json.err;
    EXPECT_EQ("", SchemaProblems(json.out)) << json.out;
    const ChildRun summary = RunChild({"python3", "-c", kVerdict, json.out}, true);
    const std::string said = summary.output.substr(0, summary.output.find('\n'));
    EXPECT_EQ(c.json, said) << json.out;
    if (c.iclipwerkReason != nullptr) {
        EXPECT_NE(std::string::npos, summary.output.find(c.iclipwerkReason)) << json.out;
    }

    // Accepted means that the command's divide takes it.
    const CommandResult divide =
        Run({"divide", "file.wav", "--parts", "2", "-o", "part-%d.wav", "-q", "--floor", "0"});
    EXPECT_EQ(c.status, divide.status) << divide.err;
}

INSTANTIATE_TEST_SUITE_P(Files, InfoVerdict, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
