// A divide by the tracks of a CUE sheet: the sheet read and checked against the source, its
// tracks turned into cuts, and the pieces named from the sheet's titles and performers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/jobs/wave_probe.h"
#include "cli/text/charsets.h"
#include "cli/text/divide_ways.h"

namespace clipwerk::cli {

struct CuePlan {
    DivideWay way;                   // the cuts at the tracks' starts
    std::vector<std::string> names;  // from the pattern, one a piece; empty with output names
    std::string refusal;             // why the sheet cannot be cut, naming its line, or empty
    std::vector<std::string> notes;  // what the command says of the sheet before it cuts
};

// `sheetText` is the sheet `sheetName`; `patternText` the -o pattern, or empty for the
// default; `named` whether output names were given instead of a pattern; `charset` the sheet's,
// or nothing to guess it. A sheet names one file, and that is taken for the source whatever its
// name (a FLAC image decoded to WAVE, a renamed copy); a note says so when the names differ.
CuePlan PlanCue(const std::string& sheetName, const std::string& sheetText,
                const std::string& source, const WaveProbe& probe, const std::string& patternText,
                bool named, std::optional<Charset> charset);

}  // namespace clipwerk::cli
