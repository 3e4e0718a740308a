// The subcommands of clipwerk; each returns the process's exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/pattern.h"

namespace clipwerk::cli {

struct DivideRequest {
    std::string source;
    std::vector<uint32_t> lengths;     // ms, one per output or one fewer
    std::vector<std::string> outputs;  // empty when a pattern names them
    std::optional<NamePattern> pattern;
};

struct CombineRequest {
    std::vector<std::string> inputs;
    std::string output;
};

int RunDivide(const DivideRequest& request, const CommonOptions& options);
int RunCombine(const CombineRequest& request, const CommonOptions& options);
int RunInfo(const std::vector<std::string>& files, const CommonOptions& options);
// Shows what a file's header says against what it holds; with `write`, mends its two sizes.
int RunRepair(const std::string& file, bool write, const CommonOptions& options);
int RunRegistration(bool unregister, const CommonOptions& options);
int RunDemo(const CommonOptions& options);

}  // namespace clipwerk::cli
