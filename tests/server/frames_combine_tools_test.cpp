// IClipwerkFrames' combine of files that sox and ffmpeg write, read back by ffprobe, ffmpeg,
// sox and (where it reads the format) Python's wave module; and a combine past 4 GiB, written
// as RF64, from sparse inputs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_output.h"
#include "tests/support/frames_client.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_reads.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

HRESULT Combine(const std::vector<std::string>& inputs, const std::string& output,
                IClipwerkFrames* frames) {
    Owned names(NameArray(inputs));
    Bstr out(output);
    return frames->InitCombine(names.get(), out.get());
}

// The frames ffprobe counts in the file's audio stream.
uint64_t ProbedFrames(const std::string& path) {
    const ChildRun run = RunChild({"ffprobe", "-v", "error", "-select_streams", "a:0",
                                   "-show_entries", "stream=duration_ts", "-of", "csv=p=0", path});
    EXPECT_EQ(0, run.status) << path;
    return std::stoull(run.output.empty() ? "0" : run.output);
}

// The first four bytes only: the large outputs are gigabytes long.
std::string Container(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string id(4, '\0');
    file.read(id.data(), 4);
    return file ? id : std::string();
}

struct ToolCase {
    const char* name;
    // Makes the input at its argument; {} stands for the path, %f for a tone's frequency.
    std::vector<std::string> command;
    bool pythonReads;  // a format Python's wave module takes
};

void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> Filled(const std::vector<std::string>& command, const std::string& path,
                                int frequency) {
    std::vector<std::string> args;
    for (const std::string& word : command) {
        if (word == "{}") {
            args.push_back(path);
        } else if (word.find("%f") != std::string::npos) {
            std::string filled = word;
            filled.replace(filled.find("%f"), 2, std::to_string(frequency));
            args.push_back(filled);
        } else {
            args.push_back(word);
        }
    }
    return args;
}

class FramesCombineTools : public ::testing::TestWithParam<ToolCase> {};

// Two files of one tool, combined: every reader sees the two inputs' audio in order, byte for
// byte, with the frames of both.
TEST_P(FramesCombineTools, EveryReaderSeesBothInputsAudio) {
    const ToolCase& c = GetParam();
    TempDir dir;
    const std::vector<std::string> inputs = {dir.File("a.wav"), dir.File("b.wav")};
    for (size_t i = 0; i < inputs.size(); ++i) {
        const ChildRun made = RunChild(Filled(c.command, inputs[i], 440 + int(i) * 110), true);
        ASSERT_EQ(0, made.status) << made.output;
    }
    const std::string output = dir.File("out.wav");
    ObjectRef object;
    FramesRef frames(object.get());
    ASSERT_EQ(S_OK, Combine(inputs, output, frames.get()));
    ASSERT_EQ(S_OK, frames->DoCombine());
    ASSERT_EQ(S_FALSE, WaitThroughProperty(frames.get()));
    EXPECT_EQ("RIFF", Container(output));
    EXPECT_EQ(ProbedFrames(inputs[0]) + ProbedFrames(inputs[1]), ProbedFrames(output));
    EXPECT_TRUE(FfmpegAudio(output) == FfmpegAudio(inputs[0]) + FfmpegAudio(inputs[1]));
    EXPECT_TRUE(SoxAudio(output) == SoxAudio(inputs[0]) + SoxAudio(inputs[1]));
    if (c.pythonReads) {
        const IndependentRead read = ReadIndependently(output);
        ASSERT_TRUE(read.ok) << read.error;
        const std::string audio = FfmpegAudio(output);
        EXPECT_TRUE(read.audio == Bytes(audio.begin(), audio.end()));
    }
}

#define TONE "-f", "lavfi", "-i", "sine=frequency=%f:duration=0.3:sample_rate=48000"
INSTANTIATE_TEST_SUITE_P(
    Tools, FramesCombineTools,
    ::testing::Values(
        ToolCase{"Sox24BitSixChannels",
                 {"sox", "-n", "-r", "48000", "-c", "6", "-b", "24", "{}", "synth", "0.25", "sine",
                  "%f"},
                 false},
        ToolCase{"Sox8Bit",
                 {"sox", "-n", "-r", "8000", "-b", "8", "{}", "synth", "0.3", "sine", "%f"},
                 true},
        ToolCase{"FfmpegFloat", {"ffmpeg", "-v", "error", TONE, "-c:a", "pcm_f32le", "{}"}, false},
        ToolCase{"FfmpegExtensibleSixChannels",
                 {"ffmpeg", "-v", "error", TONE, "-af",
                  "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "pcm_s16le", "{}"},
                 false},
        ToolCase{"FfmpegRf64",
                 {"ffmpeg", "-v", "error", TONE, "-c:a", "pcm_s24le", "-rf64", "always", "{}"},
                 false},
        ToolCase{"FfmpegBext",
                 {"ffmpeg", "-v", "error", TONE, "-c:a", "pcm_s16le", "-write_bext", "1", "{}"},
                 true}));
#undef TONE

// The free MB of the folder, as df reports it; 0 when it cannot tell.
uint64_t FreeMB(const std::string& folder) {
    const ChildRun run = RunChild({"df", "-B1M", "--output=avail", folder});
    // df pads the number to the header's width: "Avail\n 9216\n".
    const size_t line = run.output.find('\n');
    const size_t digit = run.output.find_first_of("0123456789", line);
    return line == std::string::npos || digit == std::string::npos
               ? 0
               : std::stoull(run.output.substr(digit));
}

// Two sparse 2.5 GiB inputs make a 5 GiB output: RF64 with its ds64 chunk where the JUNK room
// was, read by ffprobe with every frame, each input's audio at its place.
TEST(FramesCombineLarge, PastFourGiBIsRf64) {
    TempDir dir;
    constexpr uint64_t kInputAudio = uint64_t{5} << 29;  // 2.5 GiB, a whole number of frames
    const uint64_t needMB = 2 * (kInputAudio >> 20) + 1024;
    ASSERT_GE(FreeMB(dir.File("")), needMB)
        << "the temporary folder's disk is short of the " << needMB
        << " MB this test writes; give it a larger TMPDIR";
    const PcmFormat format = PcmFormat::Stereo44k();
    std::vector<std::string> inputs;
    std::vector<Bytes> heads;
    for (uint32_t i = 0; i < 2; ++i) {
        heads.push_back(PatternAudio(4096, i + 1));
        inputs.push_back(dir.File("big" + std::to_string(i) + ".wav"));
        Bytes file = WaveBuilder()
                         .Fmt(format)
                         .DataClaiming(static_cast<uint32_t>(kInputAudio), heads.back())
                         .RiffSize(static_cast<uint32_t>(36 + kInputAudio))
                         .Build();
        WriteFile(inputs.back(), file);
        ASSERT_EQ("", GrowFile(inputs.back(), 44 + kInputAudio));
    }
    const std::string output = dir.File("joined.wav");
    ObjectRef object;
    FramesRef frames(object.get());
    ASSERT_EQ(S_OK, Combine(inputs, output, frames.get()));
    ASSERT_EQ(S_OK, frames->DoCombine());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    USHORT percent = 0;
    HRESULT hr = frames->get_Progress(&percent);
    while (hr == S_OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hr = frames->get_Progress(&percent);
    }
    ASSERT_EQ(S_FALSE, hr);
    EXPECT_EQ("RF64", Container(output));
    EXPECT_EQ(2 * kInputAudio / format.blockAlign, ProbedFrames(output));
    const uint64_t size = std::filesystem::file_size(output);
    const uint64_t dataAt = size - 2 * kInputAudio;
    std::FILE* file = std::fopen(output.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    Bytes head(64);
    ASSERT_EQ(head.size(), std::fread(head.data(), 1, head.size(), file));
    EXPECT_EQ(std::string("ds64"), std::string(head.begin() + 12, head.begin() + 16));
    for (size_t i = 0; i < 2; ++i) {
        Bytes got(heads[i].size());
        ASSERT_EQ(0, fseeko(file, static_cast<off_t>(dataAt + i * kInputAudio), SEEK_SET));
        ASSERT_EQ(got.size(), std::fread(got.data(), 1, got.size(), file));
        EXPECT_TRUE(got == heads[i]) << "input " << i + 1 << "'s audio is not at its place";
    }
    std::fclose(file);
}

}  // namespace
}  // namespace clipwerk::test
