// The lists that the bash completion offers, made from the commands' declarations when the
// command is built.
#pragma once

#include <string>

namespace clipwerk::cli {

// The hidden command that writes them.
inline constexpr char kCompletionListsCommand[] = "__completion-lists";

// Bash assignments: the commands, the options that take a value, and the options of each
// command (and of none).
std::string CompletionLists();

}  // namespace clipwerk::cli
