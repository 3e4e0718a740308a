/*
 * Writes the bash assignments by walking the command table and the option table. Spellings turns
 * one option into words, Assignment joins the words of the options that a filter picks, and
 * CompletionLists calls it for the valued options, for all options and then for each command.
 */
#include "cli/commands/completion_lists.h"

#include "cli/commands/command_entry.h"

namespace clipwerk::cli {

namespace {

// The short name goes in as declared and only the long name gets its dashes here, so "-x" and
// "example" give "-x --example".
std::string Spellings(const OptionEntry& option) {
    const std::string spelled = std::string("--") + option.longName;
    return *option.shortName != '\0' ? option.shortName + (" " + spelled) : spelled;
}

template <typename Pick>
std::string Assignment(const std::string& name, Pick pick) {
    std::string words;
    for (const OptionEntry& option : Options()) {
        if (pick(option)) {
            words += (words.empty() ? "" : " ") + Spellings(option);
        }
    }
    return name + "=\"" + words + "\"\n";
}

}  // namespace

std::string CompletionLists() {
    std::string commands;
    for (const CommandEntry* command : Commands()) {
        commands += (commands.empty() ? "" : " ") + std::string(command->name);
    }
    std::string lists = "_clipwerk_commands=\"" + commands + "\"\n";
    lists += Assignment("_clipwerk_valued",
                        [](const OptionEntry& option) { return *option.value != '\0'; });
    lists += Assignment("_clipwerk_options", [](const OptionEntry&) { return true; });
    for (const CommandEntry* command : Commands()) {
        // The command's name becomes part of a bash variable name, so it may hold only letters,
        // digits and underscores.
        lists += Assignment(std::string("_clipwerk_options_") + command->name,
                            [&](const OptionEntry& option) { return Takes(*command, option); });
    }
    return lists;
}

}  // namespace clipwerk::cli
