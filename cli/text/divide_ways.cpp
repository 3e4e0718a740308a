/*
 * Turns each way of asking for pieces into a list of cuts in unrounded frames, and words the
 * refusals. CutsOf picks the helper for the way's kind and compares the number of pieces with the
 * number of outputs, except for lengths, where OfLengths does this itself. PlanRefusal belongs to
 * the later step: it takes a CutPlan and explains its first cut past the end or, failing that, its
 * first empty piece. Cuts that pass CutsOf can still be refused there.
 */
#include "cli/text/divide_ways.h"

#include <cmath>

#include "cli/text/byte_words.h"

namespace clipwerk::cli {

namespace {

std::string CountRefusal(const std::string& what, size_t pieces, size_t outputs) {
    return what + " make " + Counted(pieces, "piece", "pieces") + " of this source, but " +
           Counted(outputs, "output is", "outputs are") + " named: give " +
           Counted(pieces, "output", "outputs") + " or -o PATTERN";
}

// The sums stay unrounded, so that PlanCuts rounds each cut just once. `count` must not exceed the
// number of spans.
std::vector<long double> Running(const std::vector<Span>& spans, size_t count, uint32_t rate) {
    std::vector<long double> cuts;
    long double end = 0;
    for (size_t i = 0; i < count; ++i) {
        end += spans[i].FramesAt(rate);
        cuts.push_back(end);
    }
    return cuts;
}

// The last of as many lengths as outputs must be what the others leave, within a millisecond.
std::string LastLengthRefusal(const DivideWay& way, const std::vector<long double>& cuts,
                              const CutGeometry& geometry) {
    // `cuts` leaves out the last length, so the plan's last piece is what the others leave. At
    // 44100 Hz the step is 45 frames: a rest of 44100 frames accepts a last length of 44130, but
    // not one of 44150.
    const CutPlan plan = PlanCuts(cuts, geometry);
    if (plan.pastEnd) {
        return "";  // refused with the plan's own words
    }
    const long double rest = static_cast<long double>(plan.pieces.back().frames);
    const long double asked = way.spans.back().FramesAt(geometry.rate);
    if (std::fabs(rest - asked) <= static_cast<long double>(CutStep(geometry))) {
        return "";
    }
    return "the last length, " + FormatSpan(way.spans.back()) +
           ", is not what the others leave of the source: " + FramesWords(rest, geometry.rate) +
           "; give one length fewer (the last piece then takes the rest) or one output more";
}

WayCuts OfLengths(const DivideWay& way, size_t outputs, const CutGeometry& geometry) {
    const size_t count = way.spans.size();
    // The way must hold at least one length: back() here and `count - 1` below rely on it.
    const long double total = Running(way.spans, count, geometry.rate).back();
    const long double end = static_cast<long double>(geometry.frames);
    const long double reach = static_cast<long double>(CutStep(geometry));
    if (total > end + reach) {
        return {{},
                way.what + " add up to " + FramesWords(total, geometry.rate) +
                    ", more than the source's " + FramesWords(end, geometry.rate)};
    }
    // With a step of 45 and a source of 100000 frames, lengths adding up to 99970 lose their last
    // cut, so the last piece takes the odd 30 frames as well; at 99900 that cut stays and a piece
    // of 100 frames follows.
    if (outputs == 0) {
        // A pattern names one piece a length, and one more for what they leave, if anything.
        return {Running(way.spans, total + reach >= end ? count - 1 : count, geometry.rate), ""};
    }
    if (outputs == count + 1) {
        return {Running(way.spans, count, geometry.rate), ""};
    }
    if (outputs != count) {
        WayCuts refused{{},
                        "with " + Counted(outputs, "output", "outputs") + " give " +
                            Counted(outputs, "length", "lengths"),
                        true};
        // For a single output the shorter list would hold no length at all, so it is not offered.
        if (outputs > 1) {
            refused.refusal +=
                ", or " + std::to_string(outputs - 1) + " and the last piece takes the rest";
        }
        return refused;
    }
    WayCuts result{Running(way.spans, count - 1, geometry.rate), "", false};
    result.refusal = LastLengthRefusal(way, result.cuts, geometry);
    return result;
}

WayCuts OfAt(const DivideWay& way, const CutGeometry& geometry) {
    WayCuts result;
    for (size_t i = 0; i < way.spans.size(); ++i) {
        const long double at = way.spans[i].FramesAt(geometry.rate);
        // Compared in frames, so points in different units can be mixed: 1s followed by 44100f is
        // refused at 44100 Hz, as both are the same place. A first point of 0 passes here and
        // becomes an empty piece in PlanCuts.
        if (i > 0 && at <= result.cuts.back()) {
            result.refusal = "the cut points must grow: " + FormatSpan(way.spans[i]) +
                             " comes after " + FormatSpan(way.spans[i - 1]);
            return result;
        }
        result.cuts.push_back(at);
    }
    return result;
}

WayCuts OfEvery(const DivideWay& way, const CutGeometry& geometry) {
    WayCuts result;
    const long double length = way.spans.front().FramesAt(geometry.rate);
    const long double last =
        static_cast<long double>(geometry.frames) - static_cast<long double>(CutStep(geometry));
    // A length of 0 would never bring the loop below to its end.
    if (length < 1) {
        result.refusal = "--every " + FormatSpan(way.spans.front()) + " is shorter than a frame";
        return result;
    }
    // A cut needs more than one step of audio behind it. One second at 44100 Hz in a source of
    // 132310 frames cuts at 44100 and 88200 but not at 132300, so the last piece holds 44110
    // frames.
    for (long double at = length; at < last; at += length) {
        result.cuts.push_back(at);
    }
    return result;
}

WayCuts OfParts(const DivideWay& way, const CutGeometry& geometry) {
    WayCuts result;
    for (uint32_t i = 1; i < way.parts; ++i) {
        // The frames become long double before the division, so thirds survive: 100 frames in 3
        // parts cut at 33.33 and 66.67, which PlanCuts turns into 33, 34 and 33 frames.
        result.cuts.push_back(static_cast<long double>(geometry.frames) * i / way.parts);
    }
    return result;
}

}  // namespace

std::string FramesWords(long double frames, uint32_t rate) {
    const long double whole = std::floor(frames);
    std::string words = frames == whole ? "" : "about ";
    words += std::to_string(static_cast<uint64_t>(whole));
    words += whole == 1 ? " frame" : " frames";
    return words + " (" + FormatFrames(static_cast<uint64_t>(whole), rate) + ")";
}

WayCuts CutsOf(const DivideWay& way, size_t outputs, const CutGeometry& geometry) {
    WayCuts result;
    switch (way.kind) {
        case DivideWay::Kind::kLengths:
            return OfLengths(way, outputs, geometry);
        case DivideWay::Kind::kAt:
            result = OfAt(way, geometry);
            break;
        case DivideWay::Kind::kEvery:
            result = OfEvery(way, geometry);
            break;
        case DivideWay::Kind::kParts:
            result = OfParts(way, geometry);
            break;
        case DivideWay::Kind::kCuts:
            result.cuts = way.cutFrames;
            break;
    }
    // There is one piece more than there are cuts. A refusal the way already has is kept, as its
    // cuts may be incomplete.
    if (result.refusal.empty() && outputs != 0 && outputs != result.cuts.size() + 1) {
        result.refusal = CountRefusal(way.what, result.cuts.size() + 1, outputs);
        result.usage = true;
    }
    return result;
}

std::string PlanRefusal(const CutPlan& plan, const std::vector<std::string>& names,
                        const CutGeometry& geometry) {
    const auto name = [&](size_t piece) {
        return piece < names.size() ? names[piece] : "piece " + std::to_string(piece + 1);
    };
    const auto end = static_cast<long double>(geometry.frames);
    // A cut at most one step past the end is blamed on the piece after it, which is left without
    // audio; a cut further out is blamed on the piece it ends. pastEnd only points at a piece made
    // from a cut, so askedEnd is set and a following piece exists.
    if (plan.pastEnd &&
        *plan.pieces[*plan.pastEnd].askedEnd <= end + static_cast<long double>(CutStep(geometry))) {
        return name(*plan.pastEnd + 1) +
               ": this piece would hold no audio: the pieces before it are asked to reach the "
               "end of the source, " +
               FramesWords(end, geometry.rate);
    }
    if (plan.pastEnd) {
        const PlannedPiece& piece = plan.pieces[*plan.pastEnd];
        return name(*plan.pastEnd) + ": its end, asked at " +
               FramesWords(*piece.askedEnd, geometry.rate) + ", is not before the end of the " +
               "source, " + FramesWords(static_cast<long double>(geometry.frames), geometry.rate);
    }
    if (plan.emptyPiece) {
        const size_t index = *plan.emptyPiece;
        const PlannedPiece& piece = plan.pieces[index];
        const std::string start = name(index) +
                                  ": this piece would hold no audio: it begins at frame " +
                                  std::to_string(piece.first) + " and ";
        if (!piece.askedEnd) {
            return start + "the pieces before it already reach the end of the source";
        }
        const std::string asked =
            "its end is asked at " + FramesWords(*piece.askedEnd, geometry.rate);
        // Otherwise the end was rounded down onto the start: a piece that begins at frame 10 and
        // is asked to end at 10.3 also lands on 10.
        if (*piece.askedEnd <= static_cast<long double>(piece.first)) {
            return start + asked + ", where it begins";
        }
        return start + asked + ", nearer its start than half a frame";
    }
    return "";
}

}  // namespace clipwerk::cli
