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
// An input's fields as the --json documents give them: every field always, null where a file
// that could not be opened has none.
JsonValue SourceJson(const std::string& path, const WaveProbe& probe);
// What an output holds once its job has ended: every field always, null where it does not exist.
// `complete`: it holds all the audio planned for it.
JsonValue WrittenJson(const std::string& path, const WaveProbe& probe, bool complete);
// The same for a piece that the job finished as planned, from what the job knows: the source's
// format, the piece's planned frames and the size of the file it made.
JsonValue FinishedJson(const std::string& path, const WaveProbe& source, uint64_t frames,
                       uint64_t fileBytes);
// The plan's pieces as a JSON array, each with every field.
JsonValue PiecesJson(const PlanView& view);

}  // namespace clipwerk::cli
