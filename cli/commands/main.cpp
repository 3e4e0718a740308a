// clipwerk: cuts and joins 16-bit PCM WAVE files through the Clipwerk library's public API.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands/command_entry.h"
#include "cli/commands/completion_lists.h"
#include "cli/commands/help.h"
#include "cli/jobs/context.h"
#include "cli/system/system.h"
#include "cli/text/shown.h"

namespace clipwerk::cli {

namespace {

// Refuses an option that the command does not take, as it was spelled.
void CheckOptions(const CommandEntry& command, const CommandLine& line) {
    for (const std::string& spelling : line.given) {
        const OptionEntry& option = *FindOption(spelling);
        if (!Takes(command, option)) {
            const bool isLong = spelling.rfind("--", 0) == 0;
            throw UsageError(line.command + " takes no " + spelling +
                             (isLong ? "" : std::string(" (--") + option.longName + ")"));
        }
    }
}

int Dispatch(const CommandLine& line) {
    if (line.command.empty()) {
        if (line.help) {
            std::fputs(OverallHelp().c_str(), stdout);
            return kExitDone;
        }
        if (line.version) {
            std::printf("clipwerk %s\n", CLIPWERK_VERSION);
            return kExitDone;
        }
        throw UsageError("no command given");
    }
    if (line.command == kCompletionListsCommand) {
        std::fputs(CompletionLists().c_str(), stdout);
        return kExitDone;
    }
    const CommandEntry* command = FindCommand(line.command);
    if (command == nullptr) {
        throw UsageError("unknown command '" + line.command + "'");
    }
    CheckOptions(*command, line);
    if (line.help) {
        std::fputs(CommandHelp(*command).c_str(), stdout);
        return kExitDone;
    }
    return command->run(line);
}

// With --json, what ended the command before it could write its own document, as one: the
// words are looked at as they were typed, since the line may not have parsed.
void WriteEndDocument(const std::vector<std::string>& words, const char* outcome,
                      const std::string& reason) {
    const auto end = std::find(words.begin(), words.end(), "--");
    if (std::find(words.begin(), end, "--json") == end) {
        return;
    }
    const CommandEntry* command =
        words.size() > 1 && !words[1].starts_with("-") ? FindCommand(words[1]) : nullptr;
    // A command that takes no --json has refused it, and speaks only as text.
    if (command != nullptr && !Takes(*command, *FindOption("--json"))) {
        return;
    }
    const JsonValue document = JsonDocument(command != nullptr ? command->name : "")
                                   .Set("outcome", outcome)
                                   .Set("reason", reason);
    std::fputs(document.Dump().c_str(), stdout);
    std::fflush(stdout);
}

int Main(int argc, char** argv) {
    // First of all, so that no signal and no unread standard error can end the command between
    // two steps of a job, nor while it says what went wrong.
    sys::InstallStopHandlers();
    std::vector<std::string> words;
    try {
        words = sys::Arguments(argc, argv);
        std::vector<char*> pointers;
        for (const std::string& word : words) {
            pointers.push_back(const_cast<char*>(word.c_str()));
        }
        return Dispatch(ParseCommandLine(static_cast<int>(pointers.size()), pointers.data(),
                                         sys::IsTerminal(2)));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "clipwerk: %s\nTry 'clipwerk --help'.\n", Shown(error.what()).c_str());
        WriteEndDocument(words, "usage", error.what());
        return kExitUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clipwerk: %s\n", Shown(error.what()).c_str());
        WriteEndDocument(words, "failed", error.what());
        return kExitFailed;
    }
}

}  // namespace

}  // namespace clipwerk::cli

int main(int argc, char** argv) { return clipwerk::cli::Main(argc, argv); }
