/*
 * Turns the argument list into a CommandLine: the command, its plain words, the options that carry
 * a value, and the settings common to all commands. Each argument is tried as a plain word, then
 * as a flag, then as an option with a value, and what fits none of these ends in a UsageError.
 * Only the form is judged here; whether a command accepts the words and values it got is left to
 * the code that dispatches it. The progress defaults are settled after the loop, because they
 * depend on flags that may come in any order.
 */
#include "cli/options.h"

#include <filesystem>

#include "cli/system.h"

namespace clipwerk::cli {

// Main prints this with fputs and not as a format string, so the %02d in it needs no doubling.
const char kUsage[] =
    "Usage: clipwerk divide SOURCE -l LEN[,LEN...] OUTPUT...\n"
    "       clipwerk divide SOURCE -l LEN[,LEN...] -o PATTERN\n"
    "       clipwerk combine -o OUTPUT INPUT...\n"
    "       clipwerk info FILE...\n"
    "       clipwerk repair FILE [--yes]\n"
    "       clipwerk register | unregister | demo\n"
    "\n"
    "Cuts and joins 16-bit PCM WAVE files without decoding them.\n"
    "\n"
    "  divide    cut SOURCE into pieces of the given lengths; with n outputs give n lengths,\n"
    "            or n-1 and the last piece takes the rest. A length is milliseconds (3000)\n"
    "            or a time (1:30, 1:30.250, 0:03.5). -o PATTERN names the pieces instead\n"
    "            (part-%02d.wav, numbered from 1); a piece is added for the rest of SOURCE.\n"
    "            When the first output is SOURCE itself, SOURCE keeps the first piece.\n"
    "  combine   join the inputs, in order, into OUTPUT; when OUTPUT is the first input,\n"
    "            the others are appended to it.\n"
    "  info      show the format, length and layout of each file, and whether it is accepted.\n"
    "  repair    for a file that an interrupted job left behind (its header does not count\n"
    "            the audio it holds), show what the header says and what the file holds;\n"
    "            with --yes, rewrite the header's two size fields to match the audio.\n"
    "  register, unregister   run the library's registration.\n"
    "  demo      divide a generated tone into three pieces and join them again.\n"
    "\n"
    "Options:\n"
    "  -l, --lengths LIST   piece lengths, comma-separated\n"
    "  -o, --output NAME    the output (combine) or the name pattern (divide)\n"
    "      --floor MB       free space to keep on the output's drive (default 50)\n"
    "  -q, --quiet          print nothing but errors\n"
    "      --verbose        after an error, print the library's own diagnostic lines\n"
    "      --progress       draw a progress bar (the default on a terminal)\n"
    "      --no-progress    draw none\n"
    "  -y, --yes            let repair write the file\n"
    "  -h, --help           show this text\n"
    "      --version        show the version\n"
    "\n"
    "Exit status: 0 done, 1 the job failed, 2 a usage error, 130 stopped (Ctrl-C, SIGTERM,\n"
    "SIGHUP, or standard error leading to a program that has ended).\n";

namespace {

// Options with a value, by every spelling, to their long name.
const std::map<std::string, std::string> kValued = {{"-l", "lengths"},
                                                    {"--lengths", "lengths"},
                                                    {"-o", "output"},
                                                    {"--output", "output"},
                                                    {"--floor", "floor"}};

uint32_t ParseFloor(const std::string& text) {
    // The tests run in this order so that stoull sees nothing but 1 to 10 digits: it would accept
    // a sign or leading blanks, and throw something other than a UsageError on an overlong number.
    // Ten digits always fit 64 bits, so 4294967295 passes and 4294967296 is refused by the last
    // test. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos ||
        std::stoull(text) > 0xFFFFFFFFull) {
        throw UsageError("--floor takes a number of MB, not '" + text + "'");
    }
    return static_cast<uint32_t>(std::stoull(text));
}

// Applies a flag; false when `arg` is none.
bool ApplyFlag(const std::string& arg, CommandLine& line, bool* progressSet) {
    if (arg == "-q" || arg == "--quiet") {
        line.common.quiet = true;
    } else if (arg == "--verbose" || arg == "-v") {
        line.common.verbose = true;
    } else if (arg == "--progress" || arg == "--no-progress") {
        // The last progress flag on the line wins. The separate mark is needed because a false
        // value alone could not tell --no-progress from no flag at all.
        line.common.progress = arg == "--progress";
        *progressSet = true;
    } else if (arg == "-h" || arg == "--help") {
        line.help = true;
    } else if (arg == "--version") {
        line.version = true;
    } else if (arg == "-y" || arg == "--yes") {
        line.yes = true;
    } else {
        return false;
    }
    return true;
}

void StoreValue(CommandLine& line, const std::string& name, const std::string& value) {
    if (name == "floor") {
        // A repeated --floor replaces the earlier one, unlike the other values, which may be given
        // once. Those are stored under their long name, so -l followed by --lengths counts as
        // given twice.
        line.common.floorMb = ParseFloor(value);
    } else if (line.values.count(name) != 0) {
        throw UsageError("--" + name + " is given twice");
    } else {
        line.values[name] = value;
    }
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv, bool stderrIsTerminal) {
    CommandLine line;
    bool progressSet = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument are plain words, and the test for empty must precede
        // the look at the first character. The first plain word becomes the command, but after
        // "--" even the first goes to the words.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            (line.command.empty() && !optionsEnded ? line.command : line.words.emplace_back()) =
                arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (ApplyFlag(arg, line, &progressSet)) {
            continue;
        }
        const size_t equals = arg.find('=');
        // Without an equals sign the whole argument is the name. With one, only the first splits,
        // so --output=a=b.wav gives the value a=b.wav. A value glued to a short option, as in
        // -l3000, finds no entry and is refused.
        const std::string name = arg.substr(0, equals);
        const auto valued = kValued.find(name);
        if (valued == kValued.end()) {
            throw UsageError("unknown option '" + arg + "'");
        }
        if (equals != std::string::npos) {
            StoreValue(line, valued->second, arg.substr(equals + 1));
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, so a name with a leading dash
            // works after -o. The increment keeps the loop from reading it again as an argument of
            // its own.
            StoreValue(line, valued->second, argv[++i]);
        } else {
            throw UsageError(name + " needs a value");
        }
    }
    line.progressExplicit = progressSet;
    if (!progressSet) {
        // Quiet turns off only this default; an explicit --progress keeps the bar even with -q.
        line.common.progress = stderrIsTerminal && !line.common.quiet;
    }
    // An explicit --progress redraws even when standard error is a pipe.
    line.common.redraw = line.common.progress && (stderrIsTerminal || progressSet);
    return line;
}

// When no full path can be had, the name is used as typed, so callers still have something to open
// and to show in messages.
std::string AbsolutePath(const std::string& path) { return sys::FullPath(path).value_or(path); }

}  // namespace clipwerk::cli
