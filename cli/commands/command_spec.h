// What each subcommand declares of itself: its name, how it is used and the options it takes.
// The parser refuses an option that the command does not take, and the help, the manual and
// the completion are made or checked from these declarations.
#pragma once

#include <span>
#include <string>

#include "cli/commands/options.h"

namespace clipwerk::cli {

struct CommandSpec {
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
std::span<const CommandSpec* const> Commands();
const CommandSpec* FindCommand(const std::string& name);
bool Takes(const CommandSpec& command, const OptionSpec& option);

// Each command's own declaration, in its own file.
extern const CommandSpec kDivideCommand;
extern const CommandSpec kCombineCommand;
extern const CommandSpec kInfoCommand;
extern const CommandSpec kRepairCommand;
extern const CommandSpec kRegisterCommand;
extern const CommandSpec kUnregisterCommand;
extern const CommandSpec kDemoCommand;
extern const CommandSpec kHelpCommand;

}  // namespace clipwerk::cli
