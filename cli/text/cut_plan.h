// Where the pieces of a divide begin. The library takes each piece's length in whole
// milliseconds and cuts it down to whole frames, then to a whole number of blocks (as many
// frames as the source's block align says: 2 or 4), so only some lengths can be cut. The plan
// chooses every length so that the cut behind it lands as near the asked place, measured from
// the start of the source, as those lengths allow; an error of one cut is not carried into the
// next, so a long list of equal lengths does not drift.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace clipwerk::cli {

// What of the source a plan needs.
struct CutGeometry {
    uint32_t rate = 0;         // frames a second
    uint32_t blockFrames = 1;  // the library cuts at multiples of this many frames
    uint64_t frames = 0;       // the source's whole frames
};

// The frames the library makes of a length of `ms` milliseconds.
uint64_t LibraryFrames(uint32_t ms, const CutGeometry& geometry);
// The widest gap between two lengths the library can cut: the most a cut can miss by, twice.
uint64_t CutStep(const CutGeometry& geometry);

struct PlannedPiece {
    uint64_t first = 0;
    uint64_t frames = 0;
    uint32_t ms = 0;  // what the library is given; 0 for the last piece, which takes the rest
    std::optional<long double> askedEnd;  // where its end was asked for, in frames (not last)
};

struct CutPlan {
    std::vector<PlannedPiece> pieces;
    // The largest distance of any cut from its asked place, in frames.
    long double worstMiss = 0;
    // Problems found; the first piece index they concern.
    std::optional<size_t> emptyPiece;  // a piece that would hold no audio
    std::optional<size_t> pastEnd;  // a cut asked, or landing, at or behind the end of the source

    std::vector<uint32_t> Lengths() const;
};

// The pieces for cuts asked at `cuts` frames from the start (in order); the last piece takes
// what is left.
CutPlan PlanCuts(const std::vector<long double>& cuts, const CutGeometry& geometry);

}  // namespace clipwerk::cli
