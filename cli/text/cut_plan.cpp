#include "cli/text/cut_plan.h"

#include <cmath>

namespace clipwerk::cli {

namespace {

constexpr uint32_t kLongestMs = 0xFFFFFFFFu;

// The length whose frames, put behind `at`, end nearest `target`.
uint32_t NearestLength(long double target, uint64_t at, const CutGeometry& geometry) {
    const long double wanted = target - static_cast<long double>(at);
    if (wanted <= 0) {
        return 0;
    }
    // The shortest length that reaches the wanted frames; the lengths' frames only grow.
    uint64_t low = 0;
    uint64_t high = kLongestMs;
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2;
        if (static_cast<long double>(LibraryFrames(static_cast<uint32_t>(middle), geometry)) >=
            wanted) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    const auto reaching = static_cast<uint32_t>(low);
    if (reaching == 0) {
        return 0;
    }
    const long double over = static_cast<long double>(LibraryFrames(reaching, geometry)) - wanted;
    const long double under =
        wanted - static_cast<long double>(LibraryFrames(reaching - 1, geometry));
    return over < under ? reaching : reaching - 1;
}

}  // namespace

uint64_t LibraryFrames(uint32_t ms, const CutGeometry& geometry) {
    const uint64_t frames = uint64_t{ms} * geometry.rate / 1000;
    const uint64_t block = geometry.blockFrames == 0 ? 1 : geometry.blockFrames;
    return frames / block * block;
}

uint64_t CutStep(const CutGeometry& geometry) {
    const uint64_t block = geometry.blockFrames == 0 ? 1 : geometry.blockFrames;
    return (uint64_t{geometry.rate} + 999) / 1000 + block;
}

std::vector<uint32_t> CutPlan::Lengths() const {
    std::vector<uint32_t> lengths;
    lengths.reserve(pieces.size());
    for (const PlannedPiece& piece : pieces) {
        lengths.push_back(piece.ms);
    }
    return lengths;
}

CutPlan PlanCuts(const std::vector<long double>& cuts, const CutGeometry& geometry) {
    CutPlan plan;
    uint64_t at = 0;
    for (const long double target : cuts) {
        PlannedPiece piece;
        piece.first = at;
        piece.ms = NearestLength(target, at, geometry);
        piece.frames = LibraryFrames(piece.ms, geometry);
        piece.askedEnd = target;
        at += piece.frames;
        plan.worstMiss = std::max(plan.worstMiss, std::fabs(static_cast<long double>(at) - target));
        if (piece.frames == 0 && !plan.emptyPiece) {
            plan.emptyPiece = plan.pieces.size();
        }
        const auto end = static_cast<long double>(geometry.frames);
        if ((at >= geometry.frames || target >= end) && !plan.pastEnd) {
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
