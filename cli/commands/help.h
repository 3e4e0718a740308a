// The help texts, made from the commands' declarations.
#pragma once

#include <string>

#include "cli/commands/command_entry.h"

namespace clipwerk::cli {

// `clipwerk --help`: every command and every option.
std::string OverallHelp();
// `clipwerk help COMMAND`: its usage, what it does and the options it takes.
std::string CommandHelp(const CommandEntry& command);

}  // namespace clipwerk::cli
