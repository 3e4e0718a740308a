// What sox and ffmpeg write (RF64, bext, extensible six channels, float, 8-bit) reads to the
// layout those tools report, with the audio where ffmpeg finds it; and what the header writer
// writes reads back in ffprobe, sox and Python's wave with its format and frame count, a 6 GiB
// RF64 file too (sparse: only its header is written).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_output.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"
#include "wave/header_writer.h"
#include "wave/metadata.h"
#include "wave/wave_layout.h"

namespace clipwerk::test {
namespace {

using Fields = std::map<std::string, std::string>;

// Turns ffprobe's key=value lines into a map. For PCM WAVE files duration_ts counts in units of
// one sample period, which is why the tests can compare it directly with a frame count.
Fields Probe(const std::string& path) {
    const ChildRun run = RunChild({"ffprobe", "-v", "error", "-show_entries",
                                   "stream=codec_name,channels,sample_rate,duration_ts:format_tags="
                                   "time_reference",
                                   "-of", "default=nw=1", path});
    // A failed run is recorded but does not stop the function. The keys are then missing, and the
    // at() calls in the tests throw instead of comparing against an empty value.
    EXPECT_TRUE(run.started && run.status == 0) << path;
    Fields fields;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so a value may contain further ones; lines without any
        // are skipped.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            std::string key = line.substr(0, equals);
            // Format tags are printed as "TAG:time_reference", so the prefix is removed to let
            // callers use the bare name. Searching backwards from position 0 is a test for the
            // start of the string.
            if (key.rfind("TAG:", 0) == 0) key = key.substr(4);
            fields[key] = line.substr(equals + 1);
        }
    }
    return fields;
}

// Records a refusal as a failure and still returns the layout, so the caller's checks run on
// whatever was filled in.
wave::WaveLayout Layout(const Bytes& file) {
    wave::MemoryByteSource source(file);
    wave::WaveLayout layout;
    const wave::LayoutVerdict verdict = wave::ReadWaveLayout(source, &layout);
    EXPECT_TRUE(verdict.accepted()) << wave::DescribeLayoutFault(verdict);
    return layout;
}

// One file made by an external tool and the layout expected for it. The raw format has to match
// the sample type, since it is handed to ffmpeg to obtain the same samples without a header.
struct ToolSource {
    const char* name;
    std::vector<std::string> command;  // the output's path is appended
    const char* raw;                   // ffmpeg's raw format of the same samples
    wave::Container container;
    uint16_t tag, channels, bits;
    uint32_t mask;
    const char* chunk;  // one chunk id the file must list, or ""
};

// With -n sox reads no input file, so the options placed here describe the output. The path and
// the synth effect that makes the sound are added later by the test.
std::vector<std::string> Sox(std::vector<std::string> format) {
    std::vector<std::string> command = {"sox", "-n"};
    command.insert(command.end(), format.begin(), format.end());
    return command;
}

// The source is a mono sine of 0.1 s at 48000 Hz, 4800 frames. The options stand behind the input
// and so apply to the output, as ffmpeg goes by position.
std::vector<std::string> Ffmpeg(std::vector<std::string> options) {
    std::vector<std::string> command = {
        "ffmpeg", "-hide_banner", "-loglevel", "error",
        "-f",     "lavfi",        "-i",        "sine=frequency=440:sample_rate=48000:duration=0.1"};
    command.insert(command.end(), options.begin(), options.end());
    // Every case writes to the same path, so ffmpeg has to replace the file of the case before it.
    command.push_back("-y");
    return command;
}

// The expected tags and masks record how these tools write each format. Mask 4 is the front centre
// speaker of a mono file, 3 is front left and right, and 0x3F sets the six lowest speaker bits.
std::vector<ToolSource> ToolSources() {
    using C = wave::Container;
    return {
        {"sox 16-bit stereo", Sox({"-r", "44100", "-b", "16", "-c", "2"}), "s16le", C::kRiff, 1, 2,
         16, 0, ""},
        {"sox 24-bit six channels", Sox({"-r", "44100", "-b", "24", "-c", "6"}), "s24le", C::kRiff,
         0xFFFE, 6, 24, 0x3F, ""},
        {"sox 8-bit mono", Sox({"-r", "8000", "-b", "8", "-c", "1"}), "u8", C::kRiff, 1, 1, 8, 0,
         ""},
        {"sox 32-bit float", Sox({"-r", "48000", "-e", "floating-point", "-b", "32", "-c", "2"}),
         "f32le", C::kRiff, 3, 2, 32, 0, "fact"},
        {"ffmpeg rf64 always", Ffmpeg({"-c:a", "pcm_s16le", "-rf64", "always"}), "s16le", C::kRf64,
         1, 1, 16, 0, "ds64"},
        {"ffmpeg bext",
         Ffmpeg({"-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", "time_reference=4800000"}),
         "s24le", C::kRiff, 0xFFFE, 1, 24, 4, "bext"},
        {"ffmpeg six channels extensible", Ffmpeg({"-ac", "6", "-c:a", "pcm_s24le"}), "s24le",
         C::kRiff, 0xFFFE, 6, 24, 0x3F, "LIST"},
        {"ffmpeg 64-bit float", Ffmpeg({"-c:a", "pcm_f64le"}), "f64le", C::kRiff, 0xFFFE, 1, 64, 4,
         ""},
        {"ffmpeg 32-bit integer", Ffmpeg({"-ac", "2", "-c:a", "pcm_s32le"}), "s32le", C::kRiff,
         0xFFFE, 2, 32, 3, ""},
    };
}

TEST(ToolSources, ReadToTheLayoutTheToolsReport) {
    TempDir dir;
    for (const ToolSource& c : ToolSources()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("source.wav");
        std::vector<std::string> command = c.command;
        // The argument order differs: sox wants its effects behind the output path, while for
        // ffmpeg the path comes last.
        if (command[0] == "sox") {
            command.push_back(path);
            for (const char* effect : {"synth", "0.1", "sine", "440"})
                command.push_back(effect);
        } else {
            command.push_back(path);
        }
        const ChildRun made = RunChild(command, true);
        ASSERT_TRUE(made.started && made.status == 0) << made.output;
        const Bytes file = ReadFile(path);
        const wave::WaveLayout layout = Layout(file);
        EXPECT_EQ(c.container, layout.container);
        EXPECT_EQ(c.tag, layout.format.formatTag);
        EXPECT_EQ(c.channels, layout.format.channels);
        EXPECT_EQ(c.bits, layout.format.bitsPerSample);
        EXPECT_EQ(c.mask, layout.format.channelMask);
        if (*c.chunk != '\0') {
            EXPECT_NE(nullptr, layout.Find(c.chunk));
        }
        const Fields probed = Probe(path);
        EXPECT_EQ(probed.at("duration_ts"), std::to_string(layout.frames()));
        EXPECT_EQ(probed.at("channels"), std::to_string(layout.format.channels));
        EXPECT_EQ(probed.at("sample_rate"), std::to_string(layout.format.samplesPerSec));
        // Only files for which ffprobe reports a time reference are checked against the metadata
        // reader. The bext case asks for 4800000 samples, which is 100 s at 48000 Hz.
        if (probed.count("time_reference") != 0) {
            // A second source over the same bytes, because the one inside Layout ended with that
            // call.
            wave::MemoryByteSource source(file);
            wave::Metadata metadata;
            ASSERT_TRUE(wave::ExtractMetadata(source, 0, layout, &metadata).accepted());
            EXPECT_EQ(probed.at("time_reference"),
                      std::to_string(metadata.timeReference().value_or(0)));
        }
        // The audio is where ffmpeg finds it, byte for byte.
        const ChildRun raw =
            RunChild({"ffmpeg", "-v", "error", "-i", path, "-c:a", "copy", "-f", c.raw, "-"});
        ASSERT_TRUE(raw.started && raw.status == 0);
        // Copying the stream into a raw format gives the bare audio bytes. Their number must equal
        // whole frames times frame size, and it is asserted first because it sets the length of
        // the range taken from the file below.
        ASSERT_EQ(raw.output.size(), layout.frames() * layout.format.blockAlign);
        const auto audio = file.begin() + static_cast<ptrdiff_t>(layout.data.body());
        EXPECT_EQ(Bytes(raw.output.begin(), raw.output.end()),
                  Bytes(audio, audio + static_cast<ptrdiff_t>(raw.output.size())));
    }
}

// Tag and kind are separate arguments because the extensible tag does not say whether the samples
// are integer or float.
wave::AudioFormat Format(uint16_t tag, wave::SampleKind kind, uint16_t channels, uint16_t bits,
                         uint32_t mask = 0) {
    wave::AudioFormat format;
    format.formatTag = tag;
    format.kind = kind;
    format.channels = channels;
    format.samplesPerSec = 48000;
    format.bitsPerSample = bits;
    // Derives the dependent fields so that they agree: six channels of 24 bits give 18 bytes per
    // frame and 864000 bytes per second.
    format.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    format.avgBytesPerSec = 48000u * format.blockAlign;
    // Valid bits belong to the extension, so a plain format keeps 0, as the layout reader reports
    // it.
    format.validBits = tag == wave::kFormatExtensible ? bits : 0;
    format.channelMask = mask;
    return format;
}

struct Written {
    wave::AudioFormat format;
    const char* codec;
    bool python;  // Python's wave reads it
};

// The order matters: the RF64 test takes the third row and relies on it being 24-bit integer
// stereo.
std::vector<Written> WrittenFormats() {
    using K = wave::SampleKind;
    return {
        {Format(1, K::kInteger, 2, 16), "pcm_s16le", true},
        {Format(1, K::kInteger, 1, 8), "pcm_u8", true},
        {Format(1, K::kInteger, 2, 24), "pcm_s24le", true},
        {Format(1, K::kInteger, 2, 32), "pcm_s32le", true},
        {Format(3, K::kFloat, 2, 32), "pcm_f32le", false},
        {Format(3, K::kFloat, 1, 64), "pcm_f64le", false},
        {Format(0xFFFE, K::kInteger, 6, 24, 0x3F), "pcm_s24le", false},
        {Format(0xFFFE, K::kFloat, 6, 32, 0x3F), "pcm_f32le", false},
    };
}

// The bext time reference of 96000 samples is the value that ffprobe must report for each written
// file.
std::vector<wave::MetaChunk> SomeMetadata() {
    wave::Metadata metadata;
    metadata.bext = BextBody(96000);
    metadata.listInfo = ListBody("INFO", {{"INAM", "Piece"}});
    return wave::MetadataChunks(metadata);
}

TEST(WrittenHeaders, ReadBackInFfprobeSoxAndPython) {
    TempDir dir;
    for (const Written& c : WrittenFormats()) {
        SCOPED_TRACE(std::string(c.codec) + " x" + std::to_string(c.format.channels));
        // An odd frame count makes the 8-bit mono file 4801 bytes of audio, the one case here that
        // needs a pad byte; the other frame sizes are even.
        const uint64_t frames = 4801;
        const Bytes audio = PatternAudio(frames * c.format.blockAlign);
        // The header is made for the exact audio length and its bytes end where the audio begins,
        // so the samples can be appended directly.
        Bytes file = wave::MakeWaveHeader(c.format, audio.size(), SomeMetadata()).bytes;
        file.insert(file.end(), audio.begin(), audio.end());
        // RIFF chunks are padded to an even length, and the pad byte is not part of the size given
        // to the header.
        if (audio.size() % 2 == 1) file.push_back(0);
        const std::string path = dir.File("written.wav");
        WriteFile(path, file);
        const Fields probed = Probe(path);
        EXPECT_EQ(c.codec, probed.at("codec_name"));
        EXPECT_EQ(std::to_string(frames), probed.at("duration_ts"));
        EXPECT_EQ(std::to_string(c.format.channels), probed.at("channels"));
        EXPECT_EQ("96000", probed.at("time_reference"));
        const ChildRun sox = RunChild({"soxi", "-s", path});
        // soxi ends its answer with a newline, which the expected text therefore includes.
        EXPECT_EQ(std::to_string(frames) + "\n", sox.output);
        const ChildRun soxBits = RunChild({"soxi", "-b", path});
        EXPECT_EQ(std::to_string(c.format.bitsPerSample) + "\n", soxBits.output);
        if (c.python) {
            const ChildRun python =
                RunChild({"python3", "-c",
                          "import sys, wave\nw = wave.open(sys.argv[1])\n"
                          "print(w.getnframes(), w.getnchannels(), w.getsampwidth())",
                          path});
            // Python reports the sample width in bytes, so 24 bits must read as 3.
            EXPECT_EQ(std::to_string(frames) + " " + std::to_string(c.format.channels) + " " +
                          std::to_string(c.format.bitsPerSample / 8) + "\n",
                      python.output);
        }
    }
}

// 6 GiB of 24-bit stereo: the header says RF64, ffprobe counts its frames from ds64.
TEST(WrittenHeaders, AnRf64HeaderReadsInFfprobe) {
    TempDir dir;
    const wave::AudioFormat format = WrittenFormats()[2].format;
    // 6442450944 bytes / 6 bytes per frame = 1073741824 frames. The data size is computed back
    // from the frames so that it is always whole frames, and it exceeds the 4294967295 that a
    // 32-bit size field can hold.
    const uint64_t frames = (6ull << 30) / format.blockAlign;
    const uint64_t data = frames * format.blockAlign;
    const wave::WaveHeader header = wave::MakeWaveHeader(format, data, SomeMetadata());
    const std::string path = dir.File("long.wav");
    WriteFile(path, header.bytes);
    // Growing the file after the header is written fills the rest with zero bytes, which read as
    // silence, so no audio has to be produced in memory.
    std::filesystem::resize_file(path, wave::FileLength(header, data));
    const Fields probed = Probe(path);
    EXPECT_EQ(std::to_string(frames), probed.at("duration_ts"));
    EXPECT_EQ("pcm_s24le", probed.at("codec_name"));
}

}  // namespace
}  // namespace clipwerk::test
