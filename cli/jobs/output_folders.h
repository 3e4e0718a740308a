// The folders a job's outputs need. A folder that a pattern or a name asks for and that is not
// there is made before the job starts; an output whose folder cannot be made, or cannot be
// written into, refuses the job before its first byte, so that no piece is written ahead of it.
#pragma once

#include <string>
#include <vector>

#include "cli/jobs/context.h"

namespace clipwerk::cli {

struct FolderPlan {
    std::vector<std::string> toMake;  // the folders missing, each after the one that holds it
    std::string refusal;              // empty when every output's folder is or can be there
};

// The plan for `outputs` from `first` on (an in-place job's target is there already).
FolderPlan PlanOutputFolders(const std::vector<std::string>& outputs, size_t first);

// The lines a dry run shows for the plan: what it would make.
std::vector<std::string> FolderLines(const FolderPlan& plan);

// Makes the plan's folders, saying "made folder X" for each; false after saying why one could
// not be made (the folders made before it stay).
bool MakeOutputFolders(const Context& context, const FolderPlan& plan);

}  // namespace clipwerk::cli
