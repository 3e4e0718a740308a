#include "cli/commands/completion_lists.h"

#include "cli/commands/command_spec.h"

namespace clipwerk::cli {

namespace {

std::string Spellings(const OptionSpec& option) {
    const std::string spelled = std::string("--") + option.longName;
    return *option.shortName != '\0' ? option.shortName + (" " + spelled) : spelled;
}

template <typename Pick>
std::string Assignment(const std::string& name, Pick pick) {
    std::string words;
    for (const OptionSpec& option : Options()) {
        if (pick(option)) {
            words += (words.empty() ? "" : " ") + Spellings(option);
        }
    }
    return name + "=\"" + words + "\"\n";
}

}  // namespace

std::string CompletionLists() {
    std::string commands;
    for (const CommandSpec* command : Commands()) {
        commands += (commands.empty() ? "" : " ") + std::string(command->name);
    }
    std::string lists = "_clipwerk_commands=\"" + commands + "\"\n";
    lists += Assignment("_clipwerk_valued",
                        [](const OptionSpec& option) { return *option.value != '\0'; });
    lists += Assignment("_clipwerk_options", [](const OptionSpec&) { return true; });
    for (const CommandSpec* command : Commands()) {
        lists += Assignment(std::string("_clipwerk_options_") + command->name,
                            [&](const OptionSpec& option) { return Takes(*command, option); });
    }
    return lists;
}

}  // namespace clipwerk::cli
