// Where the pieces of a divide begin. The library takes each piece's length in whole sample
// frames, so every cut lands on the frame nearest its asked place, measured from the start of
// the source; half a frame goes to the later frame. An error of one cut is not carried into the
// next, so a long list of equal lengths does not drift.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace clipwerk::cli {

// What of the source a plan needs.
struct CutGeometry {
    uint32_t rate = 0;    // frames a second
    uint64_t frames = 0;  // the source's whole frames
};

// The frame nearest `place` (half a frame rounds up), never below 0.
uint64_t NearestFrame(long double place);
// The slack of a time given in whole milliseconds, in frames (one millisecond, rounded up): a
// rest shorter than this is no piece of its own, and a last length may miss the rest by as much.
uint64_t CutStep(const CutGeometry& geometry);

struct PlannedPiece {
    uint64_t first = 0;
    uint64_t frames = 0;                  // what the library is given (the last takes the rest)
    std::optional<long double> askedEnd;  // where its end was asked for, in frames (not last)
};

struct CutPlan {
    std::vector<PlannedPiece> pieces;
    // The largest distance of any cut from its asked place, in frames.
    long double worstMiss = 0;
    // Problems found; the first piece index they concern.
    std::optional<size_t> emptyPiece;  // a piece that would hold no audio
    std::optional<size_t> pastEnd;  // a cut asked, or landing, at or behind the end of the source

    // Each piece's frames, for the library; the last piece's is what is left.
    std::vector<uint64_t> Frames() const;
};

// The pieces for cuts asked at `cuts` frames from the start (in order); the last piece takes
// what is left.
CutPlan PlanCuts(const std::vector<long double>& cuts, const CutGeometry& geometry);

}  // namespace clipwerk::cli
