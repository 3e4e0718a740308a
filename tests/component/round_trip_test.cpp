// A divide and a combine of its pieces give back the source's audio byte for byte, in both modes,
// as an independent reader sees the files.
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// Runs a divide into three pieces and then a combine of those pieces on one object, for stereo and
// mono sources. Each job is prepared by its Init call, started by its Do call and waited for
// before its files are read. The bytes read from the pieces are checked against the generated
// audio, then serve as the expected content of the combined file. With inPlace set, the source
// path is also the first piece and the combine's output.
struct RoundTripCase {
    const char* name;
    PcmFormat format;
    bool inPlace;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, DividedPiecesCombineIntoTheSourceAudio) {
    const RoundTripCase& param = GetParam();
    TempDir dir;
    LogCapture log(dir);
    const PcmFormat& format = param.format;
    // Three seconds plus seven frames, so the last piece ends off a whole second: 529,228 bytes
    // for 44.1 kHz stereo, 132,314 for 22.05 kHz mono.
    const Bytes audio =
        PatternAudio(format.blockAlign * format.sampleRate * 3 + format.blockAlign * 7);
    const std::string source = dir.File("source.wav");
    WriteFile(source, CanonicalWave(format, audio));

    const std::vector<std::string> pieces = {param.inPlace ? source : dir.File("p1.wav"),
                                             dir.File("p2.wav"), dir.File("p3.wav")};
    ObjectRef object;
    ClientWindow window;
    window.Attach(object.get());
    object->SetAutoStopDiskRemainSize(0);
    BstrArray names(pieces);
    // In milliseconds; the final 0 takes whatever is left, here 800 ms and the seven extra frames.
    ULONG lengths[] = {1000, 1200, 0};
    Bstr sourceName(source);
    ASSERT_EQ(S_OK, object->InitMultiDivideWave(sourceName.get(), 3, names.data(), lengths))
        << ::testing::PrintToString(log.Lines());
    ASSERT_EQ(S_OK, object->DoMultiDivide());
    // S_FALSE is the result of a job that ran to its end; S_OK above only says that it started.
    ASSERT_EQ(S_FALSE, WaitForJob(object.get())) << ::testing::PrintToString(log.Lines());

    const std::vector<Posted> expected = {{kFileDoneMessage, NOTIFY_FILE_DONE, 1},
                                          {kFileDoneMessage, NOTIFY_FILE_DONE, 2},
                                          {kFileDoneMessage, NOTIFY_FILE_DONE, 3}};
    // Draining here also clears the divide's messages, so the later check for an empty window
    // concerns the combine alone.
    EXPECT_EQ(expected, window.Drain());

    Bytes joined;
    for (const std::string& piece : pieces) {
        const IndependentRead read = ReadIndependently(piece);
        ASSERT_TRUE(read.ok) << piece << ": " << read.error;
        EXPECT_EQ(format.channels, read.channels);
        EXPECT_EQ(format.sampleRate, static_cast<uint32_t>(read.rate));
        joined.insert(joined.end(), read.audio.begin(), read.audio.end());
    }
    const size_t whole = audio.size() / format.blockAlign * format.blockAlign;
    EXPECT_EQ(Bytes(audio.begin(), audio.begin() + whole), joined);

    // In place, the combine overwrites its own first input, which is why the pieces were read into
    // memory beforehand.
    const std::string combined = param.inPlace ? pieces[0] : dir.File("combined.wav");
    BstrArray inputs(pieces);
    Bstr output(combined);
    ASSERT_EQ(S_OK, object->InitMultiCombineWave(inputs.data(), 3, output.get()))
        << ::testing::PrintToString(log.Lines());
    ASSERT_EQ(S_OK, object->DoMultiCombine());
    ASSERT_EQ(S_FALSE, WaitForJob(object.get())) << ::testing::PrintToString(log.Lines());
    EXPECT_TRUE(window.Drain().empty());
    const IndependentRead read = ReadIndependently(combined);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(joined, read.audio);
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTrip,
    ::testing::Values(RoundTripCase{"StereoNew", PcmFormat::Stereo44k(), false},
                      RoundTripCase{"StereoInPlace", PcmFormat::Stereo44k(), true},
                      RoundTripCase{"MonoNew", PcmFormat::Mono(22050), false},
                      RoundTripCase{"MonoInPlace", PcmFormat::Mono(22050), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
