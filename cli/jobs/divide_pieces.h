// How the pieces of a divide are asked for, read and planned: lists and CUE sheets read from
// their files, the cuts, the frames the library is given and the outputs' names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/jobs/wave_probe.h"
#include "cli/text/cut_plan.h"

namespace clipwerk::cli {

struct DividePieces {
    CutPlan cuts;
    std::vector<uint64_t> frames;      // for the library, one a piece
    std::vector<std::string> outputs;  // one a piece, as given or made from a pattern
    bool stopped = false;              // a stop came while a list or sheet was being read
    std::vector<std::string> notes;    // what the user is told of the sheet (its FILE, charset)
};

// The text of a list (-L, -T, --cue, a combine's -L): the named file, or standard input for
// "-", within the bounds of a list. A refusal in words (empty when none); *stopped when a stop
// ended the wait for more.
std::string ReadListFile(const std::string& name, std::string* text, bool* stopped);

// What of the source a plan needs: its rate and its whole frames.
CutGeometry GeometryOf(const WaveProbe& probe);

// Throws UsageError for what the command line got wrong; returns a refusal in words, or empty
// when `pieces` holds the plan.
std::string PlanPieces(const DivideRequest& request, const std::string& source,
                       const WaveProbe& probe, DividePieces* pieces);

}  // namespace clipwerk::cli
