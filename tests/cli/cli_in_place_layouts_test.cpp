// `clipwerk combine -o FIRST FIRST ...` and `clipwerk divide --in-place` on files that only the
// frame-exact interface takes (24-bit, RF64, bext and iXML before fmt): the first input or the
// source keeps its header, metadata included, and its audio is what ffmpeg and sox read from
// the inputs, byte for byte. Chunks behind the audio are dropped only when --drop-tags says so.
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

struct FileCase {
    const char* name;
    std::vector<std::string> maker;  // a program that writes OUT; empty: `bytes` is the file
    Bytes (*bytes)();
    bool soxReads;  // sox reads the container (it does not read RF64)
};

void PrintTo(const FileCase& value, std::ostream* out) { *out << value.name; }

Bytes Extensible24Six() {
    const PcmFormat format = PcmFormat::Of(0xFFFE, 6, 48000, 24);
    return WaveBuilder()
        .Chunk("fmt ", ExtensibleFmtBody(format, 24, 0x3F, 1))
        .Data(PatternAudio(18 * 1001))
        .Build();
}

// What field recorders write: room for ds64, bext and iXML before fmt, tags before the audio.
Bytes Recorder() {
    return WaveBuilder()
        .Chunk("JUNK", Bytes(28, 0))
        .Chunk("bext", BextBody(86400))
        .Chunk("iXML", Bytes(41, 'x'))
        .Fmt(PcmFormat::Of(1, 2, 48000, 24))
        .Chunk("LIST", ListBody("INFO", {{"INAM", "Take 3"}}))
        .Data(PatternAudio(6 * 961))
        .Build();
}

const FileCase kCases[] = {
    {"extensible_24bit_6ch", {}, Extensible24Six, true},
    {"bext_ixml_before_fmt", {}, Recorder, true},
    {"ffmpeg_rf64",
     {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.05", "-ac", "2",
      "-c:a", "pcm_s24le", "-rf64", "always", "-write_bext", "1", "-y", "OUT"},
     nullptr,
     false},
};

// The file's bytes up to its audio, with its size fields (the RIFF size, the ds64 sizes, the
// data size) blanked: what an in-place job keeps.
Bytes HeaderBeyondSizes(const Bytes& file) {
    uint64_t at = 12;
    while (at + 8 <= file.size() && !std::equal(file.begin() + at, file.begin() + at + 4, "data")) {
        at += 8 + GetU32(file, at + 4) + GetU32(file, at + 4) % 2;
    }
    Bytes header(file.begin(), file.begin() + std::min<uint64_t>(at + 8, file.size()));
    std::fill(header.begin() + 4, header.begin() + 8, 0);
    if (header.size() >= 48 && std::equal(header.begin() + 12, header.begin() + 16, "ds64")) {
        std::fill(header.begin() + 20, header.begin() + 44, 0);
    }
    std::fill(header.end() - 4, header.end(), 0);
    return header;
}

class InPlaceLayouts : public ::testing::TestWithParam<FileCase> {
protected:
    InPlaceLayouts() { options_.workDir = dir_.path(); }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }

    void Make(const FileCase& param, const std::string& name) {
        MakeFile(dir_.File(name), param.bytes, param.maker);
    }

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

TEST_P(InPlaceLayouts, ACombineExtendsTheFirstInputUnderItsOwnHeader) {
    const FileCase& param = GetParam();
    ASSERT_NO_FATAL_FAILURE(Make(param, "first.wav"));
    ASSERT_NO_FATAL_FAILURE(Make(param, "source.wav"));
    const CommandResult divided = Run({"divide", "source.wav", "--parts", "2", "b.wav", "c.wav"});
    ASSERT_EQ(divided.status, 0) << divided.err << divided.out;
    const Bytes before = ReadFile(dir_.File("first.wav"));
    const std::string expected = Audio({"first.wav", "b.wav", "c.wav"}, false);
    const std::string expectedSox =
        param.soxReads ? Audio({"first.wav", "b.wav", "c.wav"}, true) : "";

    const CommandResult combined =
        Run({"combine", "-o", "first.wav", "first.wav", "b.wav", "c.wav"});
    ASSERT_EQ(combined.status, 0) << combined.err << combined.out;
    EXPECT_TRUE(Audio({"first.wav"}, false) == expected);
    if (param.soxReads) {
        EXPECT_TRUE(Audio({"first.wav"}, true) == expectedSox);
    }
    EXPECT_TRUE(HeaderBeyondSizes(ReadFile(dir_.File("first.wav"))) == HeaderBeyondSizes(before))
        << "the first input's header, its metadata included, changed";
}

TEST_P(InPlaceLayouts, ADivideKeepsTheFirstPieceInTheSourceUnderItsOwnHeader) {
    const FileCase& param = GetParam();
    ASSERT_NO_FATAL_FAILURE(Make(param, "source.wav"));
    const Bytes before = ReadFile(dir_.File("source.wav"));
    const std::string whole = Audio({"source.wav"}, false);
    const CommandResult divided =
        Run({"divide", "--in-place", "source.wav", "--parts", "3", "source.wav", "b.wav", "c.wav"});
    ASSERT_EQ(divided.status, 0) << divided.err << divided.out;
    const std::string first = Audio({"source.wav"}, false);
    EXPECT_FALSE(first.empty());
    EXPECT_LT(first.size(), whole.size());
    EXPECT_TRUE(Audio({"source.wav", "b.wav", "c.wav"}, false) == whole);
    EXPECT_TRUE(HeaderBeyondSizes(ReadFile(dir_.File("source.wav"))) == HeaderBeyondSizes(before))
        << "the source's header, its metadata included, changed";
}

INSTANTIATE_TEST_SUITE_P(Files, InPlaceLayouts, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A broadcast WAVE with a LIST of tags behind its audio: an in-place combine would write over
// it and an in-place divide would cut it off, so each is refused, the file untouched, unless
// --drop-tags drops it, as for IClipwerk's files.
TEST(InPlaceTags, ChunksBehindTheAudioAreDroppedOnlyWhenAskedTo) {
    struct Job {
        const char* name;
        std::vector<std::string> args;  // --drop-tags goes in front of them
        size_t firstBlocks;             // of 480 frames that first.wav holds after the job
    };
    const Job jobs[] = {
        {"combine", {"-o", "first.wav", "first.wav", "second.wav"}, 12},
        {"divide", {"--in-place", "first.wav", "--parts", "2", "first.wav", "other.wav"}, 3},
    };
    const PcmFormat format = PcmFormat::Of(1, 2, 48000, 24);
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        TempDir dir;
        CommandOptions options;
        options.workDir = dir.path();
        const Bytes audio = PatternAudio(6 * 480, 1);
        const Bytes tagged = WaveBuilder()
                                 .Chunk("bext", BextBody(86400))
                                 .Fmt(format)
                                 .Data(audio)
                                 .Chunk("LIST", ListBody("INFO", {{"INAM", "Take 4"}}))
                                 .Build();
        WriteFile(dir.File("first.wav"), tagged);
        WriteFile(dir.File("second.wav"), WaveBuilder()
                                              .Chunk("bext", BextBody(0))
                                              .Fmt(format)
                                              .Data(PatternAudio(6 * 480, 2))
                                              .Build());
        const std::string whole =
            FfmpegAudio(dir.File("first.wav")) + FfmpegAudio(dir.File("second.wav"));
        const std::string expected = whole.substr(0, job.firstBlocks * 480);
        std::vector<std::string> args = {job.name};
        args.insert(args.end(), job.args.begin(), job.args.end());
        const CommandResult refused = RunCommand(args, options);
        EXPECT_NE(0, refused.status);
        EXPECT_NE(std::string::npos, refused.err.find("--drop-tags")) << refused.err;
        EXPECT_TRUE(ReadFile(dir.File("first.wav")) == tagged);

        args.insert(args.begin() + 1, "--drop-tags");
        const CommandResult dropped = RunCommand(args, options);
        ASSERT_EQ(0, dropped.status) << dropped.err;
        EXPECT_NE(std::string::npos, dropped.out.find("dropping")) << dropped.out;
        EXPECT_TRUE(FfmpegAudio(dir.File("first.wav")) == expected);
    }
}

}  // namespace
}  // namespace clipwerk::test
