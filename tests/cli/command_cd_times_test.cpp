// Times in CD frames as shntool and cuebreakpoints write them (m:ss.ff, 75 frames a second),
// told apart from the decimal m:ss.xx that stays decimal, and the sample frames they stand for.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/text/lengths.h"

namespace clipwerk::cli {
namespace {

constexpr uint64_t kCd = 75;

struct CdCase {
    const char* text;
    bool cdClock;                   // as --cd-frames reads it
    std::optional<uint64_t> cd;     // CD frames, or nothing when it is no CD time
    std::optional<uint64_t> nanos;  // nanoseconds, for a span that is no CD time
};

TEST(CommandCdTimes, SuffixOrOptionMakesCdFramesAndNothingElseDoes) {
    const std::vector<CdCase> cases = {
        {"4:30.50cd", false, (4 * 60 + 30) * kCd + 50, std::nullopt},
        {"0:00.74cd", false, 74, std::nullopt},
        {"1:02:03.74cd", false, (3600 + 2 * 60 + 3) * kCd + 74, std::nullopt},
        {"4:30cd", false, 270 * kCd, std::nullopt},
        {"3000cd", false, 3000, std::nullopt},
        {"0cd", false, 0, std::nullopt},
        // Without the suffix the decimals are decimal: 4:30.50 is 270.5 s, not 270 s + 50/75.
        {"4:30.50", false, std::nullopt, 270500000000},
        {"4:30.5", false, std::nullopt, 270500000000},
        // --cd-frames reads a clock's two decimals as CD frames; other forms keep their units.
        {"4:30.50", true, (4 * 60 + 30) * kCd + 50, std::nullopt},
        {"4:30", true, 270 * kCd, std::nullopt},
        {"4:30.50cd", true, (4 * 60 + 30) * kCd + 50, std::nullopt},
        {"3000", true, std::nullopt, 3000000000},
        {"90.5s", true, std::nullopt, 90500000000},
    };
    for (const CdCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.cdClock ? " with --cd-frames" : ""));
        const auto span = ParseSpan(c.text, c.cdClock);
        ASSERT_TRUE(span);
        EXPECT_EQ(c.cd.has_value(), span->inCdFrames);
        EXPECT_FALSE(span->inFrames);
        EXPECT_EQ(c.cd ? *c.cd : *c.nanos, span->value);
    }
}

TEST(CommandCdTimes, RefusesWhatIsNoCdTime) {
    // Two digits of frames exactly, below 75, so that a slip never passes for frames.
    for (const char* text : {"4:30.5cd", "4:30.500cd", "4:30.75cd", "4:60.00cd", "1.5cd", "cd",
                             "4:30.50 cd", "-3cd", "4:30.cd", "4:30,50cd", "99999999999cd"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseSpan(text));
    }
    for (const char* text : {"4:30.5", "4:30.250", "4:30.75", "4:30."}) {
        SCOPED_TRACE(std::string(text) + " with --cd-frames");
        EXPECT_FALSE(ParseSpan(text, true));
    }
}

TEST(CommandCdTimes, ACdFrameIsItsExactTimeAtEveryRate) {
    const Span span = *ParseSpan("4:30.50cd");
    const uint64_t cd = (4 * 60 + 30) * kCd + 50;
    struct Case {
        uint32_t rate;
        long double frames;
    };
    const Case cases[] = {
        {44100, static_cast<long double>(cd * 588)},  // 588 sample frames a CD frame
        {48000, static_cast<long double>(cd * 640)},
        {22050, static_cast<long double>(cd * 294)},
        {8000, static_cast<long double>(cd) * 8000 / 75},  // 106 2/3 a CD frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_NEAR(static_cast<double>(c.frames), static_cast<double>(span.FramesAt(c.rate)),
                    1e-6);
    }
    // The decimal reading of the same digits lies 1/6 s earlier: the cut cuebreakpoints users
    // got before.
    EXPECT_NEAR(270.5 * 44100, static_cast<double>(ParseSpan("4:30.50")->FramesAt(44100)), 1e-6);
}

TEST(CommandCdTimes, ListsOfCuebreakpointsReadWithTheOption) {
    const std::string breakpoints = "0:05.30\n4:30.50\n12:01.74\n";
    const SpanLines cd = ParseSpanLines(breakpoints, true);
    EXPECT_EQ(0, cd.badLine);
    ASSERT_EQ(3u, cd.spans.size());
    const uint64_t expected[] = {5 * kCd + 30, 270 * kCd + 50, 721 * kCd + 74};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(cd.spans[i].inCdFrames) << i;
        EXPECT_EQ(expected[i], cd.spans[i].value) << i;
    }
    // Without it the same list is decimal, and its last line (.74 s) still reads.
    const SpanLines plain = ParseSpanLines(breakpoints);
    ASSERT_EQ(3u, plain.spans.size());
    EXPECT_FALSE(plain.spans[0].inCdFrames);
    EXPECT_EQ(5300000000u, plain.spans[0].value);
    // A decimal of three digits is no CD time: the option names its line.
    const SpanLines bad = ParseSpanLines("0:05.30\n# note\n0:06.250\n", true);
    EXPECT_EQ(3, bad.badLine);
    EXPECT_EQ("0:06.250", bad.badText);
    const auto list = ParseSpanList("1:00.01cd, 2000, 1:00.01");
    ASSERT_TRUE(list);
    EXPECT_TRUE((*list)[0].inCdFrames);
    EXPECT_FALSE((*list)[1].inCdFrames);
    EXPECT_FALSE((*list)[2].inCdFrames);
}

TEST(CommandCdTimes, AreShownAsTheyAreWritten) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"4:30.50cd", "4:30.50cd"},
        {"0:00.05cd", "0:00.05cd"},
        {"80cd", "0:01.05cd"},
        {"1:02:03.74cd", "1:02:03.74cd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown, FormatSpan(*ParseSpan(c.text)));
    }
}

}  // namespace
}  // namespace clipwerk::cli
