// `clipwerk divide` and `clipwerk combine` on the PCM WAVE files that recorders, editors and
// encoders write: files made by sox, ffmpeg and the tests' builder, each divided at exact frames
// and its pieces combined again. Every piece and the combined file are read by ffprobe, by sox
// and by Python's wave (where each reads the format) and by the tests' own chunk reader: the
// audio is the source's byte for byte, and the metadata is the source's for that piece (bext's
// time reference advanced by the piece's first frame, the cue points inside it shifted with
// their labels, the tags and iXML as they were).
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/child_output.h"
#include "tests/support/json_schema.h"
#include "tests/support/made_file.h"
#include "tests/support/python_wave_many.h"
#include "tests/support/riff_chunks.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

constexpr uint64_t kTimeReference = 172800000;  // one hour in, at 48 kHz
constexpr size_t kBuiltFrames = 5000;

struct WaveCase {
    const char* name;
    std::vector<std::string> maker;  // a program that writes OUT; empty: `bytes` is the file
    Bytes (*bytes)();
    std::vector<uint64_t> cuts;  // in frames, from the start of the source
    bool soxReads;               // the pieces and the combined file (all RIFF)
    bool pythonReads;            // plain integer PCM
    bool canonicalPieces;        // no metadata to carry, and a header IClipwerk takes
};

void PrintTo(const WaveCase& value, std::ostream* out) { *out << value.name; }

Bytes Built(const PcmFormat& format, const std::vector<std::pair<std::string, Bytes>>& before,
            const std::vector<std::pair<std::string, Bytes>>& after) {
    WaveBuilder builder;
    for (const auto& [id, body] : before) {
        builder.Chunk(id, body);
    }
    builder.Fmt(format).Data(PatternAudio(kBuiltFrames * format.blockAlign, 5));
    for (const auto& [id, body] : after) {
        builder.Chunk(id, body);
    }
    return builder.Build();
}

// A field recorder's file: room for ds64, bext and iXML before fmt, tags behind the audio.
Bytes Recorder() {
    return Built(PcmFormat::Of(1, 2, 48000, 24),
                 {{"JUNK", Bytes(28, 0)},
                  {"bext", BextBody(kTimeReference, "scene 4")},
                  {"iXML", Bytes{'<', 'B', 'W', 'F', 'X', 'M', 'L', '/', '>'}}},
                 {{"LIST", ListBody("INFO", {{"INAM", "Take 3"}, {"IART", "Unit B"}})}});
}

// Cue points at both sides of each cut, at the ends, and one past the audio.
Bytes Cues() {
    const std::vector<std::pair<uint32_t, uint32_t>> points = {
        {1, 0}, {2, 1233}, {3, 1234}, {4, 4000}, {5, 4001}, {6, 4999}, {7, 6000}};
    std::vector<std::pair<std::string, std::string>> labels;
    std::vector<uint32_t> ids;
    for (const auto& [id, frame] : points) {
        labels.emplace_back("labl", "mark " + std::to_string(id));
        ids.push_back(id);
    }
    return Built(PcmFormat::Stereo44k(), {},
                 {{"cue ", CueBody(points)}, {"LIST", ListBody("adtl", labels, ids)}});
}

Bytes Id3AfterRiff() {
    Bytes file =
        Built(PcmFormat::Stereo44k(), {}, {{"LIST", ListBody("INFO", {{"INAM", "tagged"}})}});
    const Bytes tag = Id3v1Tag();
    file.insert(file.end(), tag.begin(), tag.end());
    return file;
}

Bytes Extensible24() {
    const PcmFormat format = PcmFormat::Of(0xFFFE, 2, 96000, 24);
    return WaveBuilder()
        .Chunk("fmt ", ExtensibleFmtBody(format, 24, 0x3, 1))
        .Data(PatternAudio(kBuiltFrames * format.blockAlign, 6))
        .Chunk("LIST", ListBody("INFO", {{"ICMT", "extensible"}}))
        .Build();
}

Bytes Float32() {
    const PcmFormat format = PcmFormat::Of(3, 2, 44100, 32);
    return WaveBuilder()
        .Fmt(format)
        .Fact(kBuiltFrames)
        .Data(PatternAudio(kBuiltFrames * format.blockAlign, 7))
        .Build();
}

// 8-bit mono: odd data sizes, each followed by its pad byte.
Bytes EightBit() { return Built(PcmFormat::Of(1, 1, 8000, 8), {}, {}); }

// A file IClipwerk itself takes, but with tags behind its audio.
Bytes PlainWithTags() {
    return Built(PcmFormat::Stereo44k(), {},
                 {{"LIST", ListBody("INFO", {{"INAM", "Plain"}, {"ICRD", "2026"}})}});
}

std::vector<std::string> Lavfi(const std::vector<std::string>& rest) {
    std::vector<std::string> args = {"ffmpeg",
                                     "-v",
                                     "error",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=440:duration=0.1:sample_rate=48000"};
    args.insert(args.end(), rest.begin(), rest.end());
    args.insert(args.end(), {"-y", "OUT"});
    return args;
}

const std::vector<uint64_t> kThreeCuts = {1234, 4001};

const WaveCase kCases[] = {
    {"sox_24bit_stereo",
     {"sox", "-n", "-b", "24", "-c", "2", "-r", "48000", "OUT", "synth", "0.1", "sine", "440"},
     nullptr,
     {1000, 3001},
     true,
     false,
     false},
    {"sox_16bit_mono",
     {"sox", "-n", "-b", "16", "-c", "1", "-r", "22050", "OUT", "synth", "0.1", "sine", "440"},
     nullptr,
     {777},
     true,
     true,
     true},
    {"ffmpeg_rf64",
     Lavfi({"-ac", "2", "-c:a", "pcm_s16le", "-metadata", "title=Long take", "-rf64", "always"}),
     nullptr,
     {1000, 3001},
     true,
     true,
     false},
    {"ffmpeg_bext",
     Lavfi({"-ac", "2", "-c:a", "pcm_s16le", "-write_bext", "1", "-metadata",
            "time_reference=" + std::to_string(kTimeReference), "-metadata", "title=Scene 4",
            "-metadata", "artist=Boom"}),
     nullptr,
     {1999},
     true,
     true,
     false},
    {"ffmpeg_24bit_6ch_extensible",
     Lavfi({"-ac", "6", "-c:a", "pcm_s24le"}),
     nullptr,
     {1000, 3001},
     true,
     false,
     false},
    {"junk_bext_ixml_before_fmt", {}, Recorder, kThreeCuts, true, true, false},
    {"cue_points_with_labels", {}, Cues, kThreeCuts, true, true, false},
    {"id3v1_after_riff", {}, Id3AfterRiff, {2500}, true, true, false},
    {"extensible_24bit", {}, Extensible24, kThreeCuts, true, false, false},
    {"float32", {}, Float32, kThreeCuts, true, false, false},
    {"pcm8_mono", {}, EightBit, {1233, 4000}, true, true, false},
    {"pcm16_list_info_after_data", {}, PlainWithTags, kThreeCuts, true, true, false},
};

// What ffprobe says of a file: its stream's frames and the format's tags.
struct ProbeView {
    std::string frames;
    std::map<std::string, std::string> tags;
};

ProbeView Ffprobe(const std::string& path) {
    const ChildRun run = RunChild({"ffprobe", "-v", "error", "-show_entries",
                                   "stream=duration_ts:format_tags", "-of", "default=nw=1", path});
    EXPECT_EQ(0, run.status) << path;
    ProbeView view;
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        end = end == std::string::npos ? run.output.size() : end;
        const std::string line = run.output.substr(start, end - start);
        const size_t equals = line.find('=');
        if (line.rfind("duration_ts=", 0) == 0) {
            view.frames = line.substr(equals + 1);
        } else if (line.rfind("TAG:", 0) == 0 && equals != std::string::npos) {
            view.tags[line.substr(4, equals - 4)] = line.substr(equals + 1);
        }
        start = end + 1;
    }
    return view;
}

// The audio bytes as ffmpeg and sox take them out, unchanged.
Bytes FfmpegAudio(const std::string& path) {
    const ChildRun run = RunChild(
        {"ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "data", "-"});
    EXPECT_TRUE(run.started && run.status == 0) << path;
    return Bytes(run.output.begin(), run.output.end());
}

Bytes SoxAudio(const std::string& path) {
    const ChildRun run = RunChild({"sox", "-V1", path, "-t", "raw", "-"});
    EXPECT_TRUE(run.started && run.status == 0) << path;
    return Bytes(run.output.begin(), run.output.end());
}

// The source's descriptive chunks and audio as the tests' chunk reader finds them.
struct Described {
    uint16_t blockAlign = 0;
    Bytes audio;  // whole frames
    std::optional<Bytes> bext;
    std::optional<Bytes> ixml;
    std::map<std::string, std::string> info;
    std::vector<CueMark> cues;
    std::map<std::string, std::string> labels;

    uint64_t Frames() const { return blockAlign == 0 ? 0 : audio.size() / blockAlign; }
};

Described Describe(const std::string& path) {
    Described found;
    const RiffChunks chunks = ReadRiffChunks(path);
    EXPECT_TRUE(chunks.ok) << path << ": " << chunks.error;
    const RiffChunk* fmt = chunks.Find("fmt ");
    const RiffChunk* data = chunks.Find("data");
    if (fmt == nullptr || data == nullptr) {
        ADD_FAILURE() << path << ": no fmt or data chunk";
        return found;
    }
    found.blockAlign = GetU16(ChunkBodyOf(path, *fmt), 12);
    found.audio = ChunkBodyOf(path, *data);
    found.audio.resize(found.audio.size() / found.blockAlign * found.blockAlign);
    const auto body = [&](const std::string& id, const std::string& form) -> std::optional<Bytes> {
        const RiffChunk* chunk = chunks.Find(id, form);
        return chunk == nullptr ? std::nullopt : std::optional(ChunkBodyOf(path, *chunk));
    };
    found.bext = body("bext", "");
    found.ixml = body("iXML", "");
    if (const auto info = body("LIST", "INFO")) {
        found.info = ListItems(*info);
    }
    if (const auto cue = body("cue ", "")) {
        found.cues = CueMarks(*cue);
    }
    if (const auto adtl = body("LIST", "adtl")) {
        found.labels = ListItems(*adtl);
    }
    return found;
}

Bytes Slice(const Bytes& bytes, uint64_t from, uint64_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// A file the job wrote, what it must hold: `frames` of the source's audio from `first`, the
// source's metadata with the time reference advanced by `first`, and the cue points of the
// window [cueFrom, cueFrom + cueFrames) shifted to it.
struct Expected {
    uint64_t first = 0;
    uint64_t frames = 0;
    uint64_t cueFrom = 0;
    uint64_t cueFrames = 0;
};

class WaveTable : public ::testing::TestWithParam<WaveCase> {
protected:
    WaveTable() { options_.workDir = dir_.path(); }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }

    void Make(const WaveCase& param) {
        MakeFile(dir_.File("source.wav"), param.bytes, param.maker);
    }

    // The audio of `frames` frames from `first` of the source, as each reader takes it out; sox
    // is held to its own reading of the source (it turns a float NaN into another).
    void CheckAudio(const std::string& path, uint64_t first, uint64_t frames,
                    const WaveCase& param) {
        const uint64_t ba = source_.blockAlign;
        const Bytes audio = Slice(source_.audio, first * ba, frames * ba);
        EXPECT_TRUE(Describe(path).audio == audio) << path << ": the chunk reader's audio";
        EXPECT_TRUE(FfmpegAudio(path) == audio) << path << ": ffmpeg's audio";
        if (param.soxReads) {
            EXPECT_TRUE(SoxAudio(path) == Slice(sourceSox_, first * ba, frames * ba))
                << path << ": sox's audio";
        }
    }

    void CheckMetadata(const std::string& path, const Expected& want) {
        const Described got = Describe(path);
        ProbeView probe = Ffprobe(path);
        EXPECT_EQ(std::to_string(want.frames), probe.frames) << path;
        for (const auto& [key, value] : sourceProbe_.tags) {
            if (key != "time_reference") {
                EXPECT_EQ(value, probe.tags[key]) << path << ": ffprobe's tag " << key;
            }
        }
        ASSERT_EQ(source_.bext.has_value(), got.bext.has_value()) << path;
        if (source_.bext) {
            const uint64_t reference = *BextTimeReference(*source_.bext) + want.first;
            EXPECT_EQ(reference, BextTimeReference(*got.bext)) << path;
            EXPECT_EQ(std::to_string(reference), probe.tags["time_reference"]) << path;
            EXPECT_TRUE(Slice(*got.bext, 0, kBextTimeReferenceAt) ==
                        Slice(*source_.bext, 0, kBextTimeReferenceAt))
                << path << ": bext's description";
        }
        EXPECT_EQ(source_.ixml, got.ixml) << path;
        EXPECT_EQ(source_.info, got.info) << path;
        std::vector<CueMark> cues;
        std::map<std::string, std::string> labels;
        for (const CueMark& cue : source_.cues) {
            if (cue.sampleOffset >= want.cueFrom &&
                cue.sampleOffset < want.cueFrom + want.cueFrames) {
                const auto shifted = static_cast<uint32_t>(cue.sampleOffset - want.cueFrom);
                cues.push_back({cue.id, shifted, shifted});
                const std::string key = "labl:" + std::to_string(cue.id);
                if (source_.labels.count(key) != 0) {
                    labels[key] = source_.labels.at(key);
                }
            }
        }
        EXPECT_EQ(cues, got.cues) << path;
        EXPECT_EQ(labels, got.labels) << path;
        // Nothing behind the RIFF chunk: a tag there stays with the source.
        const Bytes head = ReadFile(path);
        EXPECT_EQ(FileSize(path), 8 + uint64_t{GetU32(head, 4)}) << path;
    }

    static constexpr size_t kBextTimeReferenceAt = 338;
    TempDir dir_;
    CommandOptions options_;
    Described source_;
    ProbeView sourceProbe_;
    Bytes sourceSox_;  // sox's reading of the source
};

TEST_P(WaveTable, DividedAtExactFramesAndCombinedBackEachFileKeepsAudioAndMetadata) {
    const WaveCase& param = GetParam();
    ASSERT_NO_FATAL_FAILURE(Make(param));
    const std::string sourcePath = dir_.File("source.wav");
    source_ = Describe(sourcePath);
    sourceProbe_ = Ffprobe(sourcePath);
    ASSERT_GT(source_.Frames(), param.cuts.back());
    ASSERT_TRUE(FfmpegAudio(sourcePath) == source_.audio) << "the chunk reader reads the source";
    if (param.soxReads) {
        sourceSox_ = SoxAudio(sourcePath);
        ASSERT_EQ(source_.audio.size(), sourceSox_.size());
    }

    std::string at;
    std::vector<std::string> pieces;
    for (const uint64_t cut : param.cuts) {
        at += (at.empty() ? "" : ",") + std::to_string(cut) + "f";
    }
    std::vector<std::string> args = {"divide", "source.wav", "-t", at, "--json"};
    for (size_t k = 0; k <= param.cuts.size(); ++k) {
        pieces.push_back(dir_.File("piece-" + std::to_string(k + 1) + ".wav"));
        args.push_back(pieces.back());
    }
    const CommandResult divided = Run(args);
    ASSERT_EQ(0, divided.status) << divided.err << divided.out;
    EXPECT_EQ("", SchemaProblems(divided.out)) << divided.out;

    std::vector<uint64_t> starts = {0};
    starts.insert(starts.end(), param.cuts.begin(), param.cuts.end());
    for (size_t k = 0; k < pieces.size(); ++k) {
        SCOPED_TRACE(pieces[k]);
        const uint64_t end = k + 1 < starts.size() ? starts[k + 1] : source_.Frames();
        const uint64_t frames = end - starts[k];
        CheckAudio(pieces[k], starts[k], frames, param);
        CheckMetadata(pieces[k], {starts[k], frames, starts[k], frames});
        if (param.canonicalPieces) {
            EXPECT_EQ(44 + frames * source_.blockAlign, FileSize(pieces[k]))
                << "the canonical header";
        }
    }

    std::vector<std::string> combine = {"combine", "-o", "joined.wav", "--json"};
    combine.insert(combine.end(), pieces.begin(), pieces.end());
    const CommandResult combined = Run(combine);
    ASSERT_EQ(0, combined.status) << combined.err << combined.out;
    EXPECT_EQ("", SchemaProblems(combined.out)) << combined.out;
    const std::string joined = dir_.File("joined.wav");
    CheckAudio(joined, 0, source_.Frames(), param);
    // The combined file carries the first input's metadata: the first piece's.
    CheckMetadata(joined, {0, source_.Frames(), 0, starts.size() > 1 ? starts[1] : 0});

    if (param.pythonReads) {
        std::vector<std::string> all = pieces;
        all.push_back(joined);
        const std::vector<IndependentRead> reads = ReadManyWithPython(
            all, std::string(CLIPWERK_SOURCE_DIR) + "/tests/tools/wavread_many.py");
        Bytes audio;
        for (size_t k = 0; k < pieces.size(); ++k) {
            ASSERT_TRUE(reads[k].ok) << pieces[k] << ": " << reads[k].error;
            audio.insert(audio.end(), reads[k].audio.begin(), reads[k].audio.end());
        }
        EXPECT_TRUE(audio == source_.audio) << "Python's wave reads the pieces' audio";
        ASSERT_TRUE(reads.back().ok) << reads.back().error;
        EXPECT_TRUE(reads.back().audio == source_.audio) << "Python's wave reads the combined";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WaveTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
