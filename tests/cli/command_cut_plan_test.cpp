// Times as the command line gives them, durations as the command prints them, and the cut plan:
// every cut lands on the frame nearest its asked place, without drift.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/text/cut_plan.h"
#include "cli/text/divide_ways.h"
#include "cli/text/lengths.h"

namespace clipwerk::cli {
namespace {

// Tables of input and expected result follow the path from typed text to planned pieces. ParseSpan
// and ParseSpanLines turn text into Spans, which hold either frames or nanoseconds, and FramesAt
// gives a Span's place in frames at a sample rate. CutsOf turns a way of dividing a source into
// such places or into a refusal, and PlanCuts rounds places to frames and lays the pieces end to
// end. The format functions go the other way, from frames, seconds or a Span back to text.
struct SpanCase {
    const char* text;
    std::optional<Span> span;
};

// A number without a unit counts milliseconds and is held in nanoseconds: 3000 becomes 3000 *
// 1000000. With an f it stays a count of frames. A bare number may reach 4294967295, the top of 32
// bits; a tenth decimal or 60 seconds behind a minute is refused.
TEST(CommandSpans, ParseEveryFormAndRefuseTheRest) {
    const std::vector<SpanCase> cases = {
        {"3000", Span{false, 3000000000}},
        {"3000ms", Span{false, 3000000000}},
        {"90.5s", Span{false, 90500000000}},
        {"0.000001s", Span{false, 1000}},
        {"123456f", Span{true, 123456}},
        {"1:30", Span{false, 90000000000}},
        {"1:30.250", Span{false, 90250000000}},
        {"1:02:03.5", Span{false, 3723500000000}},
        {"0:03.123456789", Span{false, 3123456789}},
        {"4294967295", Span{false, 4294967295000000}},
        {"4294967296", std::nullopt},
        {"1:60", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1.5", std::nullopt},  // milliseconds are whole; seconds say so
        {"1.5f", std::nullopt},
        {"s", std::nullopt},
        {"f", std::nullopt},
        {"-3", std::nullopt},
        {"0:03.1234567890", std::nullopt},
        {"3 s", std::nullopt},
        {"", std::nullopt},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto span = ParseSpan(c.text);
        // Has to stop the test on a mismatch: the block below reads c.span whenever parsing gave a
        // value, and that would dereference an empty optional if a refusal was expected.
        ASSERT_EQ(c.span.has_value(), span.has_value());
        if (span) {
            EXPECT_EQ(c.span->inFrames, span->inFrames);
            EXPECT_EQ(c.span->value, span->value);
        }
    }
}

TEST(CommandSpans, LinesSkipCommentsAndNameTheFirstBadLine) {
    // The comma splits one line into two spans, so three lines with content give four; the
    // carriage return and the blanks around a span are dropped.
    SpanLines lines = ParseSpanLines("# cut list\n1:00\r\n\n  90.5s , 2000\n44100f\n");
    EXPECT_EQ(0, lines.badLine);
    ASSERT_EQ(4u, lines.spans.size());
    EXPECT_EQ(60000000000u, lines.spans[0].value);
    EXPECT_EQ(2000000000u, lines.spans[2].value);
    EXPECT_TRUE(lines.spans[3].inFrames);

    lines = ParseSpanLines("1:00\n\nnext\n");
    // Lines count from 1 and empty ones count too; 0, as above, means that no line was bad.
    EXPECT_EQ(3, lines.badLine);
    EXPECT_EQ("next", lines.badText);
}

TEST(CommandDurations, AreNeverRoundedUp) {
    // Whole milliseconds print three decimals, anything else five, cut off and not rounded: 154348
    // / 44100 = 3.499954... gives 3.49995, where three rounded decimals would claim 3.500. From
    // one minute on, colons replace the unit.
    const std::vector<std::pair<std::pair<uint64_t, uint32_t>, std::string>> cases = {
        {{154348, 44100}, "3.49995 s"},
        {{132300, 44100}, "3.000 s"},
        {{4410, 44100}, "0.100 s"},
        {{44099, 44100}, "0.99997 s"},
        {{0, 44100}, "0.000 s"},
        {{44100 * 90 + 11025, 44100}, "1:30.250"},
        {{44100ull * 3723 + 22050, 44100}, "1:02:03.500"},
        {{48000ull * 3600 - 1, 48000}, "59:59.99997"},
    };
    for (const auto& [input, text] : cases) {
        EXPECT_EQ(text, FormatFrames(input.first, input.second));
        EXPECT_EQ(text, FormatDuration(double(input.first) / input.second));
    }
    // Five decimals that end in zeros are still no whole milliseconds: 8.999002 s.
    EXPECT_EQ("8.99900 s", FormatFrames(396856, 44100));
    EXPECT_EQ("1:30.25 s", FormatSpan(Span{false, 90250000000}).substr(0, 7) + " s");
    EXPECT_EQ("90 frames", FormatSpan(Span{true, 90}));
}

// The rate comes first, then the length in frames: Cd(10) is 441000 frames.
CutGeometry Cd(uint64_t seconds) { return CutGeometry{44100, 44100 * seconds}; }

// A place becomes the nearest frame; half a frame goes to the later one.
TEST(CommandCutPlan, PlacesBecomeTheNearestFrame) {
    const std::vector<std::pair<long double, uint64_t>> cases = {
        {0, 0},
        {0.4999L, 0},
        {0.5L, 1},
        {220.5L, 221},
        {220.49L, 220},
        {154350, 154350},
        {9999999.5L, 10000000},
        {-3, 0},
        // 10 ms at 22.05 kHz is 220.5 frames, a true half.
        {Span{false, 10000000}.FramesAt(22050), 221},
    };
    for (const auto& [place, frame] : cases) {
        EXPECT_EQ(frame, NearestFrame(place)) << static_cast<double>(place);
    }
}

// Equal lengths, many of them, on each kind of source: every cut is the nearest frame of its
// asked place, exactly, and the pieces the library is given add up to the source.
TEST(CommandCutPlan, TwentyThousandEqualPiecesLandOnTheirNearestFrames) {
    struct Case {
        CutGeometry geometry;
        uint64_t ms;
    };
    // Only the last source puts cuts between frames: 10 ms at 22050 Hz is 220.5 frames, so its
    // pieces alternate between 221 and 220. The other lengths are whole frames (4410, 2205 and
    // 9552), and the 7 and 3 odd frames fall to the last piece.
    for (const Case& c :
         {Case{{44100, 44100ull * 2000 + 7}, 100}, Case{{22050, 22050ull * 2000 + 3}, 100},
          Case{{48000, 48000ull * 4000}, 199}, Case{{22050, 22050ull * 300}, 10}}) {
        std::vector<long double> cuts;
        // 19999 cuts make 20000 pieces. Each place is reckoned from the start of the source, so no
        // rounding passes from cut to cut.
        for (uint64_t i = 1; i < 20000; ++i) {
            cuts.push_back(Span{false, i * c.ms * 1000000}.FramesAt(c.geometry.rate));
        }
        const CutPlan plan = PlanCuts(cuts, c.geometry);
        ASSERT_FALSE(plan.emptyPiece);
        ASSERT_FALSE(plan.pastEnd);
        EXPECT_LE(plan.worstMiss, 0.5L) << c.geometry.rate;
        const std::vector<uint64_t> frames = plan.Frames();
        uint64_t at = 0;
        for (size_t i = 0; i < plan.pieces.size(); ++i) {
            ASSERT_EQ(at, plan.pieces[i].first);
            at += frames[i];
            if (i + 1 < plan.pieces.size()) {
                // i+1 pieces of ms milliseconds, in whole frames with halves up.
                const uint64_t exact2 = 2 * (i + 1) * c.ms * c.geometry.rate / 1000;
                // exact2 is twice the place, which keeps a half in whole numbers: for 10 ms at
                // 22050 Hz the first cut gives 441 and (441 + 1) / 2 = 221, the second 882 and 883
                // / 2 = 441.
                ASSERT_EQ((exact2 + 1) / 2, at) << c.geometry.rate << " cut " << i;
            }
        }
        EXPECT_EQ(c.geometry.frames, at);
    }
}

TEST(CommandCutPlan, ReportsEmptyPiecesAndCutsBehindTheEnd) {
    const CutGeometry cd = Cd(10);
    CutPlan plan = PlanCuts({0.4L, 100000}, cd);  // nearer frame 0 than frame 1
    ASSERT_TRUE(plan.emptyPiece);
    EXPECT_EQ(0u, *plan.emptyPiece);
    // A cut at 441000, the source's own length, already counts as past the end. pastEnd holds the
    // index of the cut, here the second.
    plan = PlanCuts({100000, 441000}, cd);
    ASSERT_TRUE(plan.pastEnd);
    EXPECT_EQ(1u, *plan.pastEnd);
    EXPECT_FALSE(PlanRefusal(plan, {"a", "b", "c"}, cd).empty());
}

DivideWay Lengths(std::vector<uint32_t> ms) {
    DivideWay way;
    for (const uint32_t length : ms) {
        // Widened before the multiplication, since 5000 * 1000000 is more than 32 bits hold and
        // would wrap.
        way.spans.push_back(Span{false, uint64_t{length} * 1000000});
    }
    return way;
}

struct WayCase {
    const char* name;
    DivideWay way;
    // 0 leaves the count to the way: lengths of 5 s and 5 s then give one cut, as the second would
    // fall on the end.
    size_t outputs;
    std::vector<long double> cuts;  // empty with a refusal
    const char* refusal;            // a part of its words
};

TEST(CommandDivideWays, CutsAndRefusals) {
    DivideWay at;
    at.kind = DivideWay::Kind::kAt;
    at.spans = {Span{false, 2000000000}, Span{true, 132300}};
    DivideWay backwards = at;
    backwards.spans = {Span{false, 5000000000}, Span{false, 4000000000}};
    DivideWay every;
    every.kind = DivideWay::Kind::kEvery;
    every.spans = {Span{false, 3000000000}};
    DivideWay parts;
    parts.kind = DivideWay::Kind::kParts;
    parts.parts = 4;
    const std::vector<WayCase> cases = {
        {.name = "LastTakesTheRest",
         .way = Lengths({3000, 3000}),
         .outputs = 3,
         .cuts = {132300, 264600},
         .refusal = ""},
        {.name = "LastLengthMatchesTheRest",
         .way = Lengths({3000, 3000, 4000}),
         .outputs = 3,
         .cuts = {132300, 264600},
         .refusal = ""},
        {.name = "LastLengthIsNotTheRest",
         .way = Lengths({3000, 3000, 3000}),
         .outputs = 3,
         .cuts = {},
         .refusal = "4.000 s"},
        {.name = "OneLengthAsLongerFile",
         .way = Lengths({60000}),
         .outputs = 1,
         .cuts = {},
         .refusal = "more than the source's"},
        {.name = "PatternAddsTheRest",
         .way = Lengths({2000, 2000}),
         .outputs = 0,
         .cuts = {88200, 176400},
         .refusal = ""},
        {.name = "PatternStopsAtTheEnd",
         .way = Lengths({5000, 5000}),
         .outputs = 0,
         .cuts = {220500},
         .refusal = ""},
        {.name = "OutputsDoNotFit",
         .way = Lengths({1000}),
         .outputs = 4,
         .cuts = {},
         .refusal = "with 4 outputs give 4 lengths"},
        {.name = "CutPoints", .way = at, .outputs = 3, .cuts = {88200, 132300}, .refusal = ""},
        {.name = "CutPointsOutOfOrder",
         .way = backwards,
         .outputs = 3,
         .cuts = {},
         .refusal = "must grow"},
        {.name = "CutPointsAndTooFewOutputs",
         .way = at,
         .outputs = 2,
         .cuts = {},
         .refusal = "give 3 outputs"},
        {.name = "Every",
         .way = every,
         .outputs = 0,
         .cuts = {132300, 264600, 396900},
         .refusal = ""},
        {.name = "Parts",
         .way = parts,
         .outputs = 4,
         .cuts = {110250, 220500, 330750},
         .refusal = ""},
    };
    for (const WayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WayCuts cuts = CutsOf(c.way, c.outputs, Cd(10));
        // An empty text is found in every string, so a case without a refusal needs its own checks
        // below.
        if (*c.refusal != '\0') {
            EXPECT_NE(std::string::npos, cuts.refusal.find(c.refusal)) << cuts.refusal;
            continue;
        }
        EXPECT_EQ("", cuts.refusal);
        // Compared without a tolerance: the expected places are whole frames, which a long double
        // holds exactly.
        EXPECT_EQ(c.cuts, cuts.cuts);
    }
}

}  // namespace
}  // namespace clipwerk::cli
