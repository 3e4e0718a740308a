// The compatibility test of two combine inputs: bits, channels and rate must agree, in that
// order, each mismatch logged with the earlier input's value first; nothing else is compared.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/probe_clipwerk.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using wave::WaveFormatInfo;

// A record whose fields agree with one another, so a case differs only in what its `change` sets.
WaveFormatInfo Record(int16_t channels, uint32_t rate, int16_t bits = 16) {
    WaveFormatInfo info{};
    info.wFormatTag = 1;
    info.nChannels = channels;
    info.nSamplesPerSec = rate;
    info.wBitsPerSample = bits;
    // Two channels of 16 bits give 2 * 16 / 8 = 4 bytes a frame, and at 48000 frames a byte rate
    // of 192000.
    info.nBlockAlign = static_cast<int16_t>(channels * bits / 8);
    info.nAvgBytesPerSec = rate * static_cast<uint32_t>(info.nBlockAlign);
    info.dwDataSize = 1000;
    return info;
}

struct CompatCase {
    const char* name;
    WaveFormatInfo previous;
    std::function<void(WaveFormatInfo&)> change;  // makes the later input from the earlier
    std::string line;                             // empty: the two may be joined
};

void PrintTo(const CompatCase& c, std::ostream* os) { *os << c.name; }

// The fixed start of the logged line. The whole line is compared, so a change of wording fails
// every case that expects a mismatch.
const std::string kPrefix = "CClipwerk::CheckCombinedCondition() is failed by ";

// A change touches only the fields it names: the mono case keeps the stereo block align and byte
// rate, and still only the channels may be reported.
std::vector<CompatCase> CompatCases() {
    return {
        {"RateAfterRate", Record(2, 48000), [](auto& i) { i.nSamplesPerSec = 44100; },
         "InvalidSamplesPerSec 48000/44100"},
        {"MonoAfterStereo", Record(2, 44100), [](auto& i) { i.nChannels = 1; },
         "InvalidChannel 2/1"},
        {"StereoAfterMono", Record(1, 44100), [](auto& i) { i.nChannels = 2; },
         "InvalidChannel 1/2"},
        {"BitsDiffer", Record(2, 44100), [](auto& i) { i.wBitsPerSample = 24; },
         "InvalidBitsPerSample 16/24"},
        {"BitsComeBeforeChannels", Record(2, 44100),
         [](auto& i) {
             // All three compared fields differ here, yet only the bits are logged: the first
             // mismatch ends the check.
             i.wBitsPerSample = 8;
             i.nChannels = 1;
             i.nSamplesPerSec = 8000;
         },
         "InvalidBitsPerSample 16/8"},
        {"ChannelsComeBeforeRate", Record(1, 22050),
         [](auto& i) {
             // With equal bits the channels are reported and the rate, which differs too, is not.
             i.nChannels = 2;
             i.nSamplesPerSec = 44100;
         },
         "InvalidChannel 1/2"},
        {"OnlyBlockAlignDiffers", Record(1, 44100), [](auto& i) { i.nBlockAlign = 4; }, ""},
        {"OnlyAvgBytesDiffer", Record(1, 44100), [](auto& i) { i.nAvgBytesPerSec = 12345; }, ""},
        {"TagAndSizesDiffer", Record(2, 44100),
         [](auto& i) {
             // None of these fields takes part, so the pair must pass without a log line.
             i.wFormatTag = 3;
             i.dwDataSize = 7;
             i.dwFmtSize = 18;
             i.dwSampleLength = 99;
         },
         ""},
    };
}

class CombinedCondition : public ::testing::TestWithParam<CompatCase> {};

TEST_P(CombinedCondition, ComparesBitsChannelsAndRateOnly) {
    const CompatCase& c = GetParam();
    TempDir dir;
    // Declared after `dir` and so destroyed before it: the directory outlives the capture.
    LogCapture log(dir);
    ProbeClipwerk probe;
    // The later input starts as a copy, which leaves the earlier one as the case gives it.
    WaveFormatInfo current = c.previous;
    c.change(current);
    const HRESULT result = probe.CheckCombinedCondition(c.previous, current);
    if (c.line.empty()) {
        EXPECT_EQ(S_OK, result);
        EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
    } else {
        EXPECT_EQ(E_FAIL, result);
        // Comparing the whole list also proves that one mismatch logs one line and no more.
        EXPECT_EQ(std::vector<std::string>{kPrefix + c.line}, log.Lines());
    }
}

// The names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Pairs, CombinedCondition, ::testing::ValuesIn(CompatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
