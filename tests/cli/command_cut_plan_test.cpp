// Times as the command line gives them, durations as the command prints them, and the cut plan:
// every cut lands as near its asked place as the library's lengths allow, without drift.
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

struct SpanCase {
    const char* text;
    std::optional<Span> span;
};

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
        ASSERT_EQ(c.span.has_value(), span.has_value());
        if (span) {
            EXPECT_EQ(c.span->inFrames, span->inFrames);
            EXPECT_EQ(c.span->value, span->value);
        }
    }
}

TEST(CommandSpans, LinesSkipCommentsAndNameTheFirstBadLine) {
    SpanLines lines = ParseSpanLines("# cut list\n1:00\r\n\n  90.5s , 2000\n44100f\n");
    EXPECT_EQ(0, lines.badLine);
    ASSERT_EQ(4u, lines.spans.size());
    EXPECT_EQ(60000000000u, lines.spans[0].value);
    EXPECT_EQ(2000000000u, lines.spans[2].value);
    EXPECT_TRUE(lines.spans[3].inFrames);

    lines = ParseSpanLines("1:00\n\nnext\n");
    EXPECT_EQ(3, lines.badLine);
    EXPECT_EQ("next", lines.badText);
}

TEST(CommandDurations, AreNeverRoundedUp) {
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

CutGeometry Cd(uint64_t seconds) { return CutGeometry{44100, 4, 44100 * seconds}; }

TEST(CommandCutPlan, LengthsAreWhatTheLibraryMakesOfThem) {
    const CutGeometry cd = Cd(10);
    EXPECT_EQ(132300u, LibraryFrames(3000, cd));
    EXPECT_EQ(440u, LibraryFrames(10, cd));  // 441 frames, cut down to a block
    EXPECT_EQ(0u, LibraryFrames(0, cd));
    // The plan gives the library lengths whose frames it cuts exactly where the plan says.
    const CutPlan plan = PlanCuts({154350, 253575}, cd);
    ASSERT_EQ(3u, plan.pieces.size());
    uint64_t at = 0;
    for (const PlannedPiece& piece : plan.pieces) {
        EXPECT_EQ(at, piece.first);
        if (piece.askedEnd) {
            EXPECT_EQ(piece.frames, LibraryFrames(piece.ms, cd));
        }
        at += piece.frames;
    }
    EXPECT_EQ(cd.frames, at);
    EXPECT_EQ(0u, plan.pieces.back().ms);
    EXPECT_LE(plan.worstMiss, 3);
}

// Equal lengths, many of them: each cut still lands within one step of its asked place, where
// lengths summed one by one would drift by a frame or more a piece.
TEST(CommandCutPlan, TwentyThousandEqualPiecesDoNotDrift) {
    struct Case {
        CutGeometry geometry;
        uint32_t ms;
    };
    for (const Case& c :
         {Case{{44100, 4, 44100ull * 2000 + 7}, 100}, Case{{22050, 2, 22050ull * 2000 + 3}, 100},
          Case{{48000, 4, 48000ull * 4000}, 199}}) {
        std::vector<long double> cuts;
        for (uint32_t i = 1; i < 20000; ++i) {
            cuts.push_back(static_cast<long double>(i) * c.ms * c.geometry.rate / 1000);
        }
        const CutPlan plan = PlanCuts(cuts, c.geometry);
        ASSERT_FALSE(plan.emptyPiece);
        ASSERT_FALSE(plan.pastEnd);
        EXPECT_LE(plan.worstMiss, static_cast<long double>(CutStep(c.geometry)) / 2)
            << c.geometry.rate;
        // What the library makes of the plan's lengths is the plan, piece by piece.
        uint64_t at = 0;
        for (const PlannedPiece& piece : plan.pieces) {
            ASSERT_EQ(at, piece.first);
            if (piece.askedEnd) {
                ASSERT_EQ(piece.frames, LibraryFrames(piece.ms, c.geometry));
            }
            at += piece.frames;
        }
        EXPECT_EQ(c.geometry.frames, at);
    }
}

TEST(CommandCutPlan, ReportsEmptyPiecesAndCutsBehindTheEnd) {
    const CutGeometry cd = Cd(10);
    CutPlan plan = PlanCuts({1, 100000}, cd);  // one frame: nothing the library can cut
    ASSERT_TRUE(plan.emptyPiece);
    EXPECT_EQ(0u, *plan.emptyPiece);
    plan = PlanCuts({100000, 441000}, cd);
    ASSERT_TRUE(plan.pastEnd);
    EXPECT_EQ(1u, *plan.pastEnd);
    EXPECT_FALSE(PlanRefusal(plan, {"a", "b", "c"}, cd).empty());
}

DivideWay Lengths(std::vector<uint32_t> ms) {
    DivideWay way;
    for (const uint32_t length : ms) {
        way.spans.push_back(Span{false, uint64_t{length} * 1000000});
    }
    return way;
}

struct WayCase {
    const char* name;
    DivideWay way;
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
        if (*c.refusal != '\0') {
            EXPECT_NE(std::string::npos, cuts.refusal.find(c.refusal)) << cuts.refusal;
            continue;
        }
        EXPECT_EQ("", cuts.refusal);
        EXPECT_EQ(c.cuts, cuts.cuts);
    }
}

}  // namespace
}  // namespace clipwerk::cli
