// The ways of asking for the pieces of a divide, turned into cuts measured from the start of the
// source, and the refusals a way has before anything is cut: counts of outputs that do not fit,
// a last length that is not what is left, cuts out of order or behind the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/text/cut_plan.h"
#include "cli/text/lengths.h"

namespace clipwerk::cli {

struct DivideWay {
    enum class Kind { kLengths, kAt, kEvery, kParts, kCuts };
    Kind kind = Kind::kLengths;
    std::vector<Span> spans;             // lengths, cut points, or the one length of kEvery
    uint32_t parts = 0;                  // kParts
    std::vector<long double> cutFrames;  // kCuts: cut points in frames (a CUE sheet's tracks)
    std::string what = "the lengths";    // how the user gave them, for the error words
};

struct WayCuts {
    std::vector<long double> cuts;  // in frames, in order
    std::string refusal;            // why the way cannot be cut, or empty
    bool usage = false;             // the refusal is one of the command line's
};

// The cuts of `way` on a source of `geometry`. `outputs` is the number of output names, or 0
// when a pattern names as many pieces as the way makes.
WayCuts CutsOf(const DivideWay& way, size_t outputs, const CutGeometry& geometry);

// Why `plan` cannot be cut (an empty piece, a cut behind the end), or empty; `names` are the
// outputs, one per piece.
std::string PlanRefusal(const CutPlan& plan, const std::vector<std::string>& names,
                        const CutGeometry& geometry);

// "N frames (duration)", the words for a place or length in the source.
std::string FramesWords(long double frames, uint32_t rate);

}  // namespace clipwerk::cli
