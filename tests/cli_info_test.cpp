// `clipwerk info` reads a header through the library's own reader (ClipwerkInspectWave), so its
// verdict and layout agree with what a job does with the file: chunk pad bytes, a fact chunk
// longer than its sample count, and a file whose length no longer matches its header.
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "clipwerk/wave_check.h"
#include "tests/cli/run_command.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// Builds WAVE files chunk by chunk in a temporary folder and checks what `clipwerk info` and
// ClipwerkInspectWave say of them. The fixture makes that folder the command's working directory,
// so a file written through dir_ can be named bare in the arguments. Parameterised cases run info
// and then divide on one file, and read the first piece back with Python to compare its audio. The
// remaining tests cover a rejected file, and the inspection struct itself for failures to open and
// a long chunk list.
class Info : public ::testing::Test {
protected:
    Info() { options_.workDir = dir_.path(); }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }

    TempDir dir_;
    CommandOptions options_;
};

struct LayoutCase {
    const char* name;
    Bytes file;
    const char* offset;  // where info says the audio begins
};

// Without this overload googletest would print a failing parameter as raw bytes of the struct.
void PrintTo(const LayoutCase& value, std::ostream* out) { *out << value.name; }

// Info already derives from Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class InfoLayout : public Info, public ::testing::WithParamInterface<LayoutCase> {};

// Has to give the same bytes on each call: the cases build their files from one call and the test
// compares against another.
Bytes Audio() { return PatternAudio(8000 * 2, 4); }

// info accepts the file where the divide accepts it, and both find the audio at one offset.
TEST_P(InfoLayout, AgreesWithTheJobs) {
    const LayoutCase& param = GetParam();
    WriteFile(dir_.File("file.wav"), param.file);
    const CommandResult info = Run({"info", "file.wav"});
    EXPECT_EQ(0, info.status) << info.out << info.err;
    EXPECT_NE(std::string::npos, info.out.find("file.wav: accepted")) << info.out;
    EXPECT_NE(std::string::npos, info.out.find(param.offset)) << info.out;
    const CommandResult divide =
        Run({"divide", "file.wav", "-l", "500", "a.wav", "b.wav", "-q", "--floor", "0"});
    ASSERT_EQ(0, divide.status) << divide.err;
    const IndependentRead read = ReadWithPython(dir_.File("a.wav"));
    ASSERT_TRUE(read.ok) << read.error;
    const Bytes audio = Audio();
    // The piece holds only the start of the audio, so the comparison runs over the piece's length,
    // not the source's.
    EXPECT_TRUE(std::equal(read.audio.begin(), read.audio.end(), audio.begin()));
}

// The RIFF header (12) and the fmt chunk (24) end at 36. LIST adds 8 + 25 + 1 pad byte, reaching
// 70, and the data header 8 more: 78. The fact chunk adds 8 + 12, reaching 56, so its audio begins
// at 64.
INSTANTIATE_TEST_SUITE_P(Files, InfoLayout,
                         ::testing::Values(LayoutCase{"OddChunkWithItsPad",
                                                      WaveBuilder()
                                                          .Fmt(PcmFormat::Mono(8000))
                                                          .Chunk("LIST", Bytes(25, 'p'))
                                                          .Data(Audio())
                                                          .Build(),
                                                      "at offset 78"},
                                           LayoutCase{"FactLongerThanItsCount",
                                                      WaveBuilder()
                                                          .Fmt(PcmFormat::Mono(8000))
                                                          .Chunk("fact", Bytes(12, 0))
                                                          .Data(Audio())
                                                          .Build(),
                                                      "at offset 64"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Info, ALengthThatNoLongerMatchesShowsTheLayoutAndPointsToRepair) {
    // The header is built for no audio, then 4000 bytes follow its 44: the file is 4044 bytes long
    // while its data chunk still declares 0.
    Bytes file = CanonicalWave(PcmFormat::Stereo44k(), {});
    const Bytes audio = PatternAudio(4000);
    file.insert(file.end(), audio.begin(), audio.end());
    WriteFile(dir_.File("left.wav"), file);
    const CommandResult info = Run({"info", "left.wav"});
    EXPECT_EQ(1, info.status);
    for (const char* expected :
         {"left.wav: rejected: its length (4044 bytes) does not match its RIFF header",
          "16-bit, stereo, 44100 Hz", "\"data\" at 36 (0 bytes)", "clipwerk repair"}) {
        EXPECT_NE(std::string::npos, info.out.find(expected)) << expected << "\n" << info.out;
    }
}

TEST_F(Info, InspectionReportsWhatItCannotOpenAndKeepsTheFirstChunks) {
    ClipwerkWaveInspection seen;
    EXPECT_EQ(E_POINTER, ClipwerkInspectWave(nullptr, &seen));
    EXPECT_EQ(E_POINTER, ClipwerkInspectWave("x", nullptr));
    // A failed open still fills in the struct: opened and openError are read after E_FAIL.
    EXPECT_EQ(E_FAIL, ClipwerkInspectWave(dir_.File("missing.wav").c_str(), &seen));
    EXPECT_EQ(0, seen.opened);
    EXPECT_EQ(ENOENT, seen.openError);
    EXPECT_EQ(E_FAIL, ClipwerkInspectWave(dir_.path().c_str(), &seen));
    EXPECT_EQ(EISDIR, seen.openError);

    WaveBuilder many;
    many.Fmt(PcmFormat::Mono(8000));
    for (int i = 0; i < 40; ++i) {
        many.Chunk("JUNK", Bytes(2, 0));
    }
    WriteFile(dir_.File("many.wav"), many.Data(Audio()).Build());
    ASSERT_EQ(S_OK, ClipwerkInspectWave(dir_.File("many.wav").c_str(), &seen));
    EXPECT_EQ(CLIPWERK_WAVE_ACCEPTED, seen.verdict);
    // fmt, 40 JUNK and data make 42: chunks beyond the array's capacity are still counted.
    EXPECT_EQ(42u, seen.chunkCount);
    // The last slot holds a JUNK chunk, so the array keeps chunks in file order and data, the
    // 42nd, has no slot; its place comes from dataPos and dataSize.
    EXPECT_EQ(0, std::memcmp(seen.chunks[CLIPWERK_INSPECT_MAX_CHUNKS - 1].id, "JUNK", 4));
    // Each JUNK chunk takes 8 + 2 bytes, so the audio begins at 36 + 400 + 8 = 444.
    EXPECT_EQ(36u + 40 * 10 + 8, seen.dataPos);
    EXPECT_EQ(Audio().size(), seen.dataSize);
}

}  // namespace
}  // namespace clipwerk::test
