// A divide by the tracks of a CUE sheet: the sheet read and checked against the source, its
// tracks turned into cuts, and the pieces named from the sheet's titles and performers.
#pragma once

#include <string>
#include <vector>

#include "cli/jobs/wave_probe.h"
#include "cli/text/divide_ways.h"

namespace clipwerk::cli {

struct CuePlan {
    DivideWay way;                   // the cuts at the tracks' starts
    std::vector<std::string> names;  // from the pattern, one a piece; empty with output names
    std::string refusal;             // why the sheet cannot be cut, naming its line, or empty
};

// `sheetText` is the sheet `sheetName`; `patternText` the -o pattern, or empty for the
// default; `named` whether output names were given instead of a pattern.
CuePlan PlanCue(const std::string& sheetName, const std::string& sheetText,
                const std::string& source, const WaveProbe& probe, const std::string& patternText,
                bool named);

}  // namespace clipwerk::cli
