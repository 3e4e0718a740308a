// `clipwerk info --json`: one document on standard output and nothing else, read back by Python's
// json module, which compares it with the document expected: each file's members exactly, so
// that a field the reading never reached is missing rather than 0.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/child_output.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// Compares the document in argv[1] with the expected one in argv[2]: objects member for member
// (no member more, none fewer), arrays item for item, numbers by value and by type (a count is
// an integer, "seconds" a real even when it is whole), null as null, and a text expected as
// "~words" only for holding those words. Prints "ok", or where they differ.
constexpr const char* kCompare = R"(import json, sys
def match(a, e, where):
    if isinstance(e, str) and e.startswith("~"):
        if not isinstance(a, str) or e[1:] not in a:
            sys.exit("%s: %r lacks %r" % (where, a, e[1:]))
    elif isinstance(e, dict):
        if not isinstance(a, dict) or set(a) != set(e):
            sys.exit("%s: members %s, expected %s" % (where, sorted(a) if isinstance(a, dict) else a, sorted(e)))
        for key in e:
            match(a[key], e[key], where + "." + key)
    elif isinstance(e, list):
        if not isinstance(a, list) or len(a) != len(e):
            sys.exit("%s: %r, expected %d items" % (where, a, len(e)))
        for i, (x, y) in enumerate(zip(a, e)):
            match(x, y, "%s[%d]" % (where, i))
    elif e is None or isinstance(e, bool) or isinstance(a, bool) or isinstance(e, str):
        if type(a) != type(e) or a != e:
            sys.exit("%s: %r, expected %r" % (where, a, e))
    elif type(a) != type(e) or abs(a - e) > 1e-9 * max(1, abs(e)):
        sys.exit("%s: %r, expected %r" % (where, a, e))
with open(sys.argv[1], encoding="utf-8") as f:
    actual = json.load(f)
with open(sys.argv[2], encoding="utf-8") as f:
    expected = json.load(f)
match(actual, expected, "document")
print("ok")
)";

// Runs python3 with the comparison and returns all it printed on both streams; the paths go as
// arguments of their own, never through a shell.
std::string Compare(const std::string& actual, const std::string& expected) {
    const ChildRun run = RunChild({"python3", "-c", kCompare, actual, expected}, true);
    if (!run.started) {
        return "python3 did not run: " + run.output;
    }
    return run.output;
}

class InfoJson : public ::testing::Test {
protected:
    InfoJson() { options_.workDir = dir_.path(); }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }
    // What Python makes of the command's standard output against the expected document.
    std::string Check(const CommandResult& result, const std::string& expected) {
        const std::string actual = dir_.File("actual.json");
        const std::string wanted = dir_.File("expected.json");
        WriteFile(actual, Bytes(result.out.begin(), result.out.end()));
        WriteFile(wanted, Bytes(expected.begin(), expected.end()));
        return Compare(actual, wanted);
    }
    std::string Path(const std::string& name) const { return dir_.File(name); }

    TempDir dir_;
    CommandOptions options_;
};

// The body of a 24-bit stereo WAVE_FORMAT_EXTENSIBLE fmt chunk whose sub-format is PCM.
Bytes Extensible24() {
    Bytes body;
    PutU16(body, 0xFFFE);
    PutU16(body, 2);
    PutU32(body, 48000);
    PutU32(body, 288000);
    PutU16(body, 6);
    PutU16(body, 24);
    PutU16(body, 22);
    PutU16(body, 20);  // 20 of the 24 bits carry sound
    PutU32(body, 0x3);
    for (const uint8_t byte : {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00,
                               0xAA, 0x00, 0x38, 0x9B, 0x71}) {
        body.push_back(byte);
    }
    return body;
}

// An accepted file, one that only the frame-exact interface takes (accepted, as the command's jobs
// take it, with IClipwerk's refusal beside its layout), one that ends before its fmt chunk and one
// that is missing, in one call: each as read, the refused ones without the fields never reached.
TEST_F(InfoJson, OneDocumentWithWhatWasReadOfEachFile) {
    WriteFile(Path("good.wav"), WaveBuilder()
                                    .Fmt(PcmFormat::Mono(8000))
                                    .Chunk("LIST", Bytes(26, 'l'))
                                    .Data(PatternAudio(12000))
                                    .Build());
    WriteFile(Path("wide.wav"),
              WaveBuilder().Chunk("fmt ", Extensible24()).Data(Bytes(600, 0)).Build());
    WriteFile(Path("short.wav"), WaveBuilder().RiffSize(36).Build());
    const CommandResult result =
        Run({"info", "--json", "good.wav", "wide.wav", "short.wav", "missing.wav"});
    EXPECT_EQ(1, result.status) << result.err;
    const std::string expected = R"({
  "schema": 1,
  "command": "info",
  "outcome": "failed",
  "reason": "~short.wav: the file ends at byte 12, before its format chunk",
  "files": [
    {"path": ")" + Path("good.wav") +
                                 R"(", "opened": true, "accepted": true, "jobs_accepted": true,
     "riff_size": 12070, "format_tag": 1, "channels": 1, "sample_rate": 8000,
     "byte_rate": 16000, "block_align": 2, "bits_per_sample": 16,
     "data_offset": 78, "data_bytes": 12000, "frames": 6000, "seconds": 0.75,
     "file_bytes": 12078, "chunk_count": 3,
     "chunks": [{"id": "fmt ", "offset": 12, "size": 16}, {"id": "LIST", "offset": 36, "size": 26},
                {"id": "data", "offset": 70, "size": 12000}],
     "layout": {"accepted": true, "container": "RIFF", "format_tag": 1, "sample_kind": "integer",
                "bits_per_sample": 16, "valid_bits_per_sample": 0, "channels": 1,
                "channel_mask": 0, "sample_rate": 8000, "byte_rate": 16000, "block_align": 2,
                "frames": 6000, "seconds": 0.75, "data_offset": 78, "data_bytes": 12000,
                "riff_end": 12078, "chunks": [{"id": "LIST", "offset": 36, "size": 26}],
                "chunk_count": 1, "bytes_after_riff": 0, "id3v1_tag": false, "cue_points": 0,
                "cue_labels": 0, "iclipwerk_accepted": true}},
    {"path": ")" + Path("wide.wav") +
                                 R"(", "opened": true, "accepted": true, "jobs_accepted": true,
     "riff_size": 660, "format_tag": 65534,
     "sub_format": "00000001-0000-0010-8000-00AA00389B71", "sub_format_tag": 1,
     "valid_bits_per_sample": 20, "channel_mask": 3,
     "channels": 2, "sample_rate": 48000, "byte_rate": 288000, "block_align": 6,
     "bits_per_sample": 24, "file_bytes": 668, "chunk_count": 1,
     "chunks": [{"id": "fmt ", "offset": 12, "size": 40}],
     "layout": {"accepted": true, "container": "RIFF", "format_tag": 65534, "sub_format_tag": 1,
                "sample_kind": "integer", "bits_per_sample": 24, "valid_bits_per_sample": 20,
                "channels": 2, "channel_mask": 3, "sample_rate": 48000, "byte_rate": 288000,
                "block_align": 6, "frames": 100, "seconds": 0.0020833333333333333,
                "data_offset": 68, "data_bytes": 600, "riff_end": 668, "chunks": [],
                "chunk_count": 0, "bytes_after_riff": 0, "id3v1_tag": false, "cue_points": 0,
                "cue_labels": 0, "iclipwerk_accepted": false,
                "iclipwerk_reason": "~its samples are 24-bit PCM (20 valid bits), stereo, in a WAVE_FORMAT_EXTENSIBLE header"}},
    {"path": ")" + Path("short.wav") +
                                 R"(", "opened": true, "accepted": false,
     "reason": "~the file ends at byte 12, before its format chunk",
     "jobs_accepted": false, "riff_size": 36, "file_bytes": 12,
     "layout": {"accepted": false, "reason": "~", "iclipwerk_accepted": false,
                "iclipwerk_reason": "~the file ends at byte 12"}},
    {"path": ")" + Path("missing.wav") +
                                 R"(", "opened": false, "accepted": false,
     "reason": "no such file"}
  ]
})";
    EXPECT_EQ("ok\n", Check(result, expected)) << result.out;
    // The text form's error for the missing file may stay on standard error.
    EXPECT_NE(std::string::npos, result.err.find("missing.wav: no such file")) << result.err;
}

// What follows the audio, and the outcome and exit status of a call whose files are all
// accepted: an ID3v1 tag behind the RIFF chunk, which IClipwerk refuses and the command's jobs
// take.
TEST_F(InfoJson, AcceptedFilesAndWhatFollowsTheirAudio) {
    Bytes tagged = CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(4000));
    Bytes tag = {'T', 'A', 'G'};
    tag.resize(128, ' ');
    tagged.insert(tagged.end(), tag.begin(), tag.end());
    WriteFile(Path("tagged.wav"), tagged);
    const CommandResult result = Run({"info", "tagged.wav", "--json"});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    const std::string expected = R"({
  "schema": 1,
  "command": "info",
  "outcome": "done",
  "reason": null,
  "files": [
    {"path": ")" + Path("tagged.wav") +
                                 R"(", "opened": true, "accepted": true, "jobs_accepted": true,
     "riff_size": 4036, "format_tag": 1, "channels": 2, "sample_rate": 44100,
     "byte_rate": 176400, "block_align": 4, "bits_per_sample": 16,
     "data_offset": 44, "data_bytes": 4000, "frames": 1000, "seconds": 0.022675736961451247,
     "file_bytes": 4172, "chunk_count": 2,
     "chunks": [{"id": "fmt ", "offset": 12, "size": 16}, {"id": "data", "offset": 36, "size": 4000}],
     "after_riff": {"offset": 4044, "bytes": 128, "id3v1_tag": true},
     "layout": {"accepted": true, "container": "RIFF", "format_tag": 1, "sample_kind": "integer",
                "bits_per_sample": 16, "valid_bits_per_sample": 0, "channels": 2,
                "channel_mask": 0, "sample_rate": 44100, "byte_rate": 176400, "block_align": 4,
                "frames": 1000, "seconds": 0.022675736961451247, "data_offset": 44,
                "data_bytes": 4000, "riff_end": 4044, "chunks": [], "chunk_count": 0,
                "bytes_after_riff": 128, "id3v1_tag": true, "cue_points": 0, "cue_labels": 0,
                "iclipwerk_accepted": false,
                "iclipwerk_reason": "~the 128 bytes behind its RIFF chunk are an ID3v1 tag"}}
  ]
})";
    EXPECT_EQ("ok\n", Check(result, expected)) << result.out;
}

}  // namespace
}  // namespace clipwerk::test
