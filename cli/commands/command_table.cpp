#include <algorithm>
#include <string_view>

#include "cli/commands/command_spec.h"

namespace clipwerk::cli {

const char* const kCommonOptions[5] = {"quiet", "verbose", "progress", "no-progress", "help"};

namespace {

const CommandSpec* const kCommands[] = {&kDivideCommand, &kCombineCommand,  &kInfoCommand,
                                        &kRepairCommand, &kRegisterCommand, &kUnregisterCommand,
                                        &kDemoCommand,   &kHelpCommand};

bool Names(std::span<const char* const> names, const char* name) {
    return std::any_of(names.begin(), names.end(),
                       [name](const char* listed) { return std::string_view(listed) == name; });
}

}  // namespace

std::span<const CommandSpec* const> Commands() { return kCommands; }

const CommandSpec* FindCommand(const std::string& name) {
    for (const CommandSpec* command : kCommands) {
        if (name == command->name) {
            return command;
        }
    }
    return nullptr;
}

bool Takes(const CommandSpec& command, const OptionSpec& option) {
    return Names(kCommonOptions, option.longName) || Names(command.options, option.longName);
}

}  // namespace clipwerk::cli
