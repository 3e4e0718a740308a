/*
 * Builds the help texts as strings from the command and option tables; printing is left to the
 * caller. Both entry points put usage lines first, then the summary, the options that say how to
 * cut, the remaining options and the exit statuses. Options are first filtered into a list of
 * pointers, then measured and laid out in two columns, so each list gets a width of its own.
 * Nothing is cached: each call walks the tables again.
 */
#include "cli/commands/help.h"

#include <algorithm>
#include <vector>

namespace clipwerk::cli {

namespace {

const char kAbout[] = "Cuts and joins 16-bit PCM WAVE files without decoding them.\n";
const char kSpans[] =
    "A length or time is milliseconds (3000), seconds (90.5s), sample frames (123456f),\n"
    "CD frames of 1/75 s (3000cd), a clock time (1:30, 1:30.250, 1:02:03.5: decimal) or\n"
    "a clock time in CD frames as shntool writes it (4:30.50cd). A bare number is\n"
    "milliseconds, not seconds as in sox and ffmpeg.\n";
const char kExits[] =
    "Exit status: 0 done, 1 the job failed or was refused, 2 a usage error, 130 stopped\n"
    "(Ctrl-C, SIGTERM, SIGHUP, or standard error leading to a program that has ended).\n";

// Each line of `text` after the first, indented to `column`.
std::string Indented(const std::string& text, size_t column) {
    // The indent follows every newline, so `text` should not end in one: Row adds the last newline
    // itself, and an extra one would leave a line of blanks.
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n') {
            out.append(column, ' ');
        }
    }
    return out;
}

// A row of the help: `head` and, from `column` on, the lines of `text`.
std::string Row(const std::string& head, const std::string& text, size_t column) {
    // At least one space always separates the two: with column 8, a head of 6 gets 2 spaces and a
    // head of 12 gets 1. `column` must be at least 1, or the unsigned subtraction wraps.
    return head + std::string(column - std::min(column - 1, head.size()), ' ') +
           Indented(text, column) + "\n";
}

std::string Head(const OptionEntry& option) {
    // Six spaces stand in for the indent, a two-character short name and ", ", so that long names
    // line up. An empty string, not null, marks a missing name or value.
    std::string head = *option.shortName != '\0' ? std::string("  ") + option.shortName + ", "
                                                 : std::string(6, ' ');
    head += std::string("--") + option.longName;
    if (*option.value != '\0') {
        head += std::string(" ") + option.value;
    }
    return head;
}

// The commands other than `help` that take an option, when some of them do not: a line of
// its help.
std::string TakenBy(const OptionEntry& option) {
    std::string names;
    size_t others = 0;
    for (const CommandEntry* command : Commands()) {
        // Compared by address, so the table has to list this very object, not a copy.
        if (command == &kHelpCommand) {
            continue;
        }
        if (Takes(*command, option)) {
            names += (names.empty() ? "" : ", ") + std::string(command->name);
        } else {
            ++others;
        }
    }
    // The leading newline puts the names on a line of their own, which Row then indents to the
    // text column.
    return others == 0 || names.empty() ? "" : "\n(" + names + ")";
}

// The rows of `options`, in columns of their own; `label` names the commands that take each.
std::string Rows(const std::vector<const OptionEntry*>& options, bool label) {
    size_t column = 0;
    for (const OptionEntry* option : options) {
        column = std::max(column, Head(*option).size() + 2);
    }
    std::string rows;
    for (const OptionEntry* option : options) {
        rows += Row(Head(*option), option->help + (label ? TakenBy(*option) : ""), column);
    }
    return rows;
}

// The options for which `pick` holds, in the help's order.
template <typename Pick>
std::vector<const OptionEntry*> OptionsWhere(Pick pick) {
    std::vector<const OptionEntry*> picked;
    for (const OptionEntry& option : Options()) {
        if (pick(option)) {
            // Points into what Options() yields, so those entries must outlive the returned list.
            picked.push_back(&option);
        }
    }
    return picked;
}

std::string UsageLines(const CommandEntry& command, bool first) {
    std::string lines;
    std::string usage = command.usage;
    for (size_t start = 0; start < usage.size();) {
        // On the last line find() gives npos, which is cut to the size; `start` then passes the
        // end and the loop stops. For "a\nbc", `end` is 1, then 4.
        const size_t end = std::min(usage.find('\n', start), usage.size());
        lines += std::string(first ? "Usage: " : "       ") + "clipwerk " +
                 usage.substr(start, end - start) + "\n";
        first = false;
        start = end + 1;
    }
    return lines;
}

std::string WaySection(const std::vector<const OptionEntry*>& ways) {
    return ways.empty() ? "" : "\nHow divide cuts (one of):\n" + Rows(ways, false) + kSpans;
}

}  // namespace

std::string OverallHelp() {
    std::string help;
    size_t column = 0;
    for (const CommandEntry* command : Commands()) {
        help += UsageLines(*command, help.empty());
        // Two for the indent and two for the gap: "info" asks for column 8.
        column = std::max(column, std::string(command->name).size() + 4);
    }
    help += std::string("\n") + kAbout + "\n";
    for (const CommandEntry* command : Commands()) {
        help += Row(std::string("  ") + command->name, command->summary, column);
    }
    help += WaySection(OptionsWhere([](const OptionEntry& option) { return option.way; }));
    help += "\nOptions:\n" +
            Rows(OptionsWhere([](const OptionEntry& option) { return !option.way; }), true);
    return help + "\n" + kExits;
}

std::string CommandHelp(const CommandEntry& command) {
    std::string help = UsageLines(command, true) + "\n" + Row("", command.summary, 2);
    // No labels here, since each option listed is one this command takes.
    help += WaySection(OptionsWhere(
        [&](const OptionEntry& option) { return option.way && Takes(command, option); }));
    help += "\nOptions:\n" + Rows(OptionsWhere([&](const OptionEntry& option) {
                                      return !option.way && Takes(command, option);
                                  }),
                                  false);
    return help + "\n" + kExits;
}

}  // namespace clipwerk::cli
