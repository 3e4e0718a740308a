/*
 * Holds the table of subcommands and answers which options each one accepts. Commands and
 * FindCommand both read the one constant table, and Takes accepts an option that is either common
 * to every command or listed by the command itself.
 */
#include <algorithm>
#include <string_view>

#include "cli/commands/command_entry.h"

namespace clipwerk::cli {

// Dropping a name without lowering the 5 would leave a null pointer, which Names would then read
// as a string.
const char* const kCommonOptions[5] = {"quiet", "verbose", "progress", "no-progress", "help"};

namespace {

const CommandEntry* const kCommands[] = {&kDivideCommand, &kCombineCommand,  &kInfoCommand,
                                         &kRepairCommand, &kRegisterCommand, &kUnregisterCommand,
                                         &kDemoCommand,   &kHelpCommand};

bool Names(std::span<const char* const> names, const char* name) {
    return std::any_of(names.begin(), names.end(),
                       [name](const char* listed) { return std::string_view(listed) == name; });
}

}  // namespace

std::span<const CommandEntry* const> Commands() { return kCommands; }

const CommandEntry* FindCommand(const std::string& name) {
    for (const CommandEntry* command : kCommands) {
        if (name == command->name) {
            return command;
        }
    }
    return nullptr;
}

bool Takes(const CommandEntry& command, const OptionEntry& option) {
    return Names(kCommonOptions, option.longName) || Names(command.options, option.longName);
}

}  // namespace clipwerk::cli
