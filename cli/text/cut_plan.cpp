/*
 * Turns cut places given in fractional frames into pieces of whole frames that follow each other
 * without a gap. PlanCuts walks the places in order with one running position, and each end is
 * rounded as a distance from the start of the source, not from the piece before. Problems are only
 * recorded in the plan, for the caller to act on.
 */
#include "cli/text/cut_plan.h"

#include <algorithm>
#include <cmath>

namespace clipwerk::cli {

namespace {
// Places come from whole nanoseconds or CD frames, so a true half lies exactly on .5; this
// keeps the sums' rounding error from turning a half down.
constexpr long double kHalfSlack = 1e-9L;
}  // namespace

uint64_t NearestFrame(long double place) {
    // Written as a negation so that a NaN gives 0 too, before the cast.
    if (!(place > 0)) {
        return 0;
    }
    return static_cast<uint64_t>(std::floor(place + 0.5L + kHalfSlack));
}

uint64_t CutStep(const CutGeometry& geometry) { return (uint64_t{geometry.rate} + 999) / 1000; }

std::vector<uint64_t> CutPlan::Frames() const {
    std::vector<uint64_t> frames;
    frames.reserve(pieces.size());
    for (const PlannedPiece& piece : pieces) {
        frames.push_back(piece.frames);
    }
    return frames;
}

CutPlan PlanCuts(const std::vector<long double>& cuts, const CutGeometry& geometry) {
    CutPlan plan;
    uint64_t at = 0;
    for (const long double target : cuts) {
        PlannedPiece piece;
        piece.first = at;
        const uint64_t end = NearestFrame(target);
        // Places 33.4, 66.8 and 100.2 give pieces of 33, 34 and 33 frames. A place at or before
        // `at` gives 0, so the position never moves back.
        piece.frames = end > at ? end - at : 0;
        piece.askedEnd = target;
        at += piece.frames;
        plan.worstMiss = std::max(plan.worstMiss, std::fabs(static_cast<long double>(at) - target));
        if (piece.frames == 0 && !plan.emptyPiece) {
            plan.emptyPiece = plan.pieces.size();
        }
        const auto sourceEnd = static_cast<long double>(geometry.frames);
        if ((at >= geometry.frames || target >= sourceEnd) && !plan.pastEnd) {
            plan.pastEnd = plan.pieces.size();
        }
        plan.pieces.push_back(piece);
    }
    PlannedPiece last;
    last.first = at;
    last.frames = geometry.frames > at ? geometry.frames - at : 0;
    if (last.frames == 0 && !plan.emptyPiece) {
        plan.emptyPiece = plan.pieces.size();
    }
    plan.pieces.push_back(last);
    return plan;
}

}  // namespace clipwerk::cli
