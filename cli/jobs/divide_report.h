// A divide's plan for people (--dry-run) and for scripts (--json): each piece's name, first
// frame, frames, bytes and duration as the library will cut it, and how near the asked places
// the cuts land.
#pragma once

#include <string>
#include <vector>

#include "cli/jobs/wave_probe.h"
#include "cli/text/cut_plan.h"
#include "cli/text/json.h"

namespace clipwerk::cli {

struct PlanView {
    const std::string& source;
    const WaveProbe& probe;
    const std::vector<std::string>& outputs;  // one per piece
    const CutPlan& plan;
    bool inPlace;
};

// The plan as lines of text, the source's line first.
std::vector<std::string> PlanLines(const PlanView& view);
// The source's fields as the --json documents give them.
JsonValue SourceJson(const std::string& path, const WaveProbe& probe);
// The plan's pieces as a JSON array.
JsonValue PiecesJson(const PlanView& view);

}  // namespace clipwerk::cli
