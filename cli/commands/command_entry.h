// What each subcommand declares of itself: its name, how it is used and the options it takes.
// The parser refuses an option that the command does not take, and the help, the manual and
// the completion are made or checked from these declarations.
#pragma once

#include <span>
#include <string>

#include "cli/commands/options.h"

namespace clipwerk::cli {

struct CommandEntry {
    const char* name;
    const char* usage;    // what follows "clipwerk " in each usage line, '\n' between lines
    const char* summary;  // what it does, '\n' between the lines of the help
    // The long names of the options it takes, besides the common ones every command takes.
    std::span<const char* const> options = {};
    int (*run)(const CommandLine& line);
};

// The options every command takes.
extern const char* const kCommonOptions[5];

// The commands, in the order the help shows them.
std::span<const CommandEntry* const> Commands();
const CommandEntry* FindCommand(const std::string& name);
bool Takes(const CommandEntry& command, const OptionEntry& option);

// Each command's own declaration, in its own file.
extern const CommandEntry kDivideCommand;
extern const CommandEntry kCombineCommand;
extern const CommandEntry kInfoCommand;
extern const CommandEntry kRepairCommand;
extern const CommandEntry kRegisterCommand;
extern const CommandEntry kUnregisterCommand;
extern const CommandEntry kDemoCommand;
extern const CommandEntry kHelpCommand;

}  // namespace clipwerk::cli
