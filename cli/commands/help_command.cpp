// clipwerk help: the help of the whole command or of one of its commands.
#include <cstdio>

#include "cli/commands/command_entry.h"
#include "cli/commands/help.h"
#include "cli/jobs/context.h"

namespace clipwerk::cli {

namespace {

int HelpLine(const CommandLine& line) {
    if (line.words.size() > 1) {
        throw UsageError("help takes one command");
    }
    if (line.words.empty()) {
        std::fputs(OverallHelp().c_str(), stdout);
        return kExitDone;
    }
    const CommandEntry* command = FindCommand(line.words[0]);
    if (command == nullptr) {
        throw UsageError("unknown command '" + line.words[0] + "'");
    }
    std::fputs(CommandHelp(*command).c_str(), stdout);
    return kExitDone;
}

}  // namespace

const CommandEntry kHelpCommand = {
    .name = "help",
    .usage = "help [COMMAND]",
    .summary = "show this text, or a command's own with the options it takes.",
    .run = HelpLine,
};

}  // namespace clipwerk::cli
