/*
 * Turns the argument words into a CommandLine by looking each option up in one static table.
 * ParseCommandLine finds the entry with FindOption and hands a flag to ApplyFlag or a value to
 * StoreValue, both of which go by the long name whichever spelling was typed. Defaults that depend
 * on several options are settled after the last word is read. Mistakes leave as UsageError;
 * whether the command takes an option is left to the caller, which checks the spellings kept in
 * `given`.
 */
#include "cli/commands/options.h"

#include <filesystem>

#include "cli/system/system.h"

namespace clipwerk::cli {

namespace {

// A new option with a value needs just an entry here and lands in CommandLine::values under its
// long name. A new flag also needs a branch in ApplyFlag, which passes over a name it does not
// know.
const OptionEntry kOptions[] = {
    {.shortName = "-l",
     .longName = "lengths",
     .value = "LIST",
     .help = "piece lengths, comma-separated",
     .way = true},
    {.shortName = "-t",
     .longName = "at",
     .value = "LIST",
     .help = "cut points, comma-separated, from the start of SOURCE",
     .way = true},
    {.longName = "every",
     .value = "LEN",
     .help = "pieces of LEN each, the last taking what is left",
     .way = true},
    {.longName = "parts", .value = "N", .help = "N pieces of equal length", .way = true},
    {.longName = "cue",
     .value = "FILE",
     .help = "the tracks of a CUE sheet of one FILE, whatever its\n"
             "name; -o PATTERN may use %n (track number), %t (title),\n"
             "%p (performer) and %a (album); default \"%n - %t.wav\"",
     .way = true},
    {.shortName = "-L",
     .longName = "lengths-from",
     .value = "FILE",
     .help = "lengths, one a line ('-': standard input); for a\n"
             "combine, the inputs' names, one a line",
     .way = true},
    {.shortName = "-T",
     .longName = "at-from",
     .value = "FILE",
     .help = "cut points, one a line ('-': standard input)\n"
             "(-L, -T and --cue read at most 16 MiB, 4 KiB a line)",
     .way = true},
    {.longName = "cd-frames",
     .help = "read a time's two decimals as CD frames (75 a second),\n"
             "as shntool and cuebreakpoints write m:ss.ff; without it\n"
             "1:30.50 is decimal and 1:30.50cd is in CD frames"},
    {.longName = "cue-charset",
     .value = "NAME",
     .help = "the CUE sheet's charset: UTF-8, Windows-1252, Shift-JIS,\n"
             "UTF-16LE or UTF-16BE (default: a byte order mark, else\n"
             "UTF-8, else Windows-1252 with a note)"},
    {.shortName = "-o",
     .longName = "output",
     .value = "NAME",
     .help = "the output, or the name pattern of a divide; for a\n"
             "combine '-' is standard output, for nothing else"},
    {.longName = "in-place",
     .help = "divide in place: SOURCE keeps the first piece and is cut\n"
             "behind it; the pattern names the pieces after it. Without\n"
             "it, only a first output name that is SOURCE does so"},
    {.longName = "drop-tags",
     .help = "let an in-place job drop the chunks behind the audio\n"
             "(LIST, id3, an ID3v1 tag); without it such a job is refused"},
    {.longName = "dry-run",
     .help = "show each piece's name, first frame, frames, bytes and\n"
             "duration as it would be cut, and write nothing"},
    {.shortName = "-f", .longName = "force", .help = "replace outputs that exist already"},
    {.shortName = "-n",
     .longName = "no-clobber",
     .help = "refuse outputs that exist already, naming them\n(the default)"},
    {.longName = "json", .help = "one JSON document on standard output"},
    {.longName = "floor",
     .value = "MIB",
     .help = "free space to keep on the output's drive, in MiB of\n"
             "1,048,576 bytes (default 50)"},
    {.shortName = "-q", .longName = "quiet", .help = "print nothing but errors"},
    {.shortName = "-v",
     .longName = "verbose",
     .help = "after an error, print the library's own diagnostic lines"},
    {.longName = "progress",
     .help = "draw a progress bar, also when standard error is no terminal\n"
             "(without it, a bar is drawn only on a terminal)"},
    {.longName = "no-progress", .help = "draw none"},
    {.shortName = "-y",
     .longName = "yes",
     .help = "write the file, not only show what would be written"},
    {.shortName = "-h", .longName = "help", .help = "show this text"},
    {.longName = "version", .help = "show the version"},
};

// Entries that leave out .value get the empty string from OptionEntry, which makes them flags; the
// pointer must not be null.
bool HasValue(const OptionEntry& option) { return *option.value != '\0'; }

uint32_t ParseFloor(const std::string& text) {
    // The order of the tests matters: std::stoull is reached with one to ten digits, so it can
    // neither throw nor overflow. Ten digits still allow 9999999999, which the last test refuses
    // because it does not fit 32 bits.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos ||
        std::stoull(text) > 0xFFFFFFFFull) {
        throw UsageError("--floor takes a number of MiB, not '" + text + "'");
    }
    return static_cast<uint32_t>(std::stoull(text));
}

// Applies a flag, named by its long name.
void ApplyFlag(const std::string_view name, CommandLine& line, bool* progressSet) {
    if (name == "quiet") {
        line.common.quiet = true;
    } else if (name == "verbose") {
        line.common.verbose = true;
    } else if (name == "progress" || name == "no-progress") {
        // The two names share one field, so the later one on the line wins. The pointer tells the
        // parser that the user chose, which keeps the terminal default from overwriting it.
        line.common.progress = name == "progress";
        *progressSet = true;
    } else if (name == "help") {
        line.help = true;
    } else if (name == "version") {
        line.version = true;
    } else if (name == "yes") {
        line.yes = true;
    } else if (name == "json") {
        line.common.json = true;
    } else if (name == "force" || name == "no-clobber") {
        // As with the progress pair, the later one wins: -f -n ends with force off.
        line.common.force = name == "force";
    } else if (name == "dry-run") {
        line.dryRun = true;
    } else if (name == "in-place") {
        line.inPlace = true;
    } else if (name == "drop-tags") {
        line.dropTags = true;
    }
}

// The floor is parsed at once and may be repeated, the last one counting. Other values may be
// given once; since `name` is the long name, "-l 5 --lengths 6" is refused too.
void StoreValue(CommandLine& line, const std::string& name, const std::string& value) {
    if (name == "floor") {
        line.common.floorMb = ParseFloor(value);
    } else if (line.values.count(name) != 0) {
        throw UsageError("--" + name + " is given twice");
    } else {
        line.values[name] = value;
    }
}

}  // namespace

std::span<const OptionEntry> Options() { return kOptions; }

const OptionEntry* FindOption(std::string_view spelling) {
    for (const OptionEntry& option : kOptions) {
        // The spelling must not be empty: it would equal the empty shortName of an entry that has
        // none. The parser sorts out empty words before it asks.
        if (spelling == option.shortName ||
            (spelling.starts_with("--") && spelling.substr(2) == option.longName)) {
            return &option;
        }
    }
    return nullptr;
}

CommandLine ParseCommandLine(int argc, char** argv, bool stderrIsTerminal) {
    CommandLine line;
    bool progressSet = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is a word, since it can name standard input or output. The first word becomes
        // the command unless "--" came before it; after "--" everything goes to `words`, even with
        // a leading dash.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            (line.command.empty() && !optionsEnded ? line.command : line.words.emplace_back()) =
                arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first '=' splits, so a value may hold more of them. Without one, `equals` is
        // npos and substr takes the whole word.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionEntry* option = FindOption(name);
        // A flag with a value attached, such as --quiet=1, is refused here like an unknown name.
        if (option == nullptr || (!HasValue(*option) && equals != std::string::npos)) {
            throw UsageError("unknown option '" + arg + "'");
        }
        // Kept without its value, and only after the lookup succeeded: CheckOptions dereferences
        // FindOption of each spelling without a null test.
        line.given.push_back(name);
        if (!HasValue(*option)) {
            ApplyFlag(option->longName, line, &progressSet);
        } else if (equals != std::string::npos) {
            StoreValue(line, option->longName, arg.substr(equals + 1));
        } else if (i + 1 < argc) {
            // The next word is the value whatever it looks like, so "-o -" works and "--at --json"
            // stores "--json" as the cut points.
            StoreValue(line, option->longName, argv[++i]);
        } else {
            throw UsageError(name + " needs a value");
        }
    }
    line.progressExplicit = progressSet;
    // Decided after the loop because --quiet may follow anywhere on the line. An explicit
    // --progress stands even beside --quiet.
    if (!progressSet) {
        line.common.progress = stderrIsTerminal && !line.common.quiet;
    }
    line.common.redraw = line.common.progress && (stderrIsTerminal || progressSet);
    return line;
}

// `what` completes the message, as in "repair needs a file".
void NeedWords(const CommandLine& line, size_t least, const char* what) {
    if (line.words.size() < least) {
        throw UsageError(line.command + " needs " + what);
    }
}

void NoWords(const CommandLine& line) {
    if (!line.words.empty()) {
        throw UsageError(line.command + " takes no '" + line.words[0] + "'");
    }
}

// When no full path can be made, the path goes on as it was typed.
std::string AbsolutePath(const std::string& path) { return sys::FullPath(path).value_or(path); }

}  // namespace clipwerk::cli
