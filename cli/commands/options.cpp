#include "cli/commands/options.h"

#include <filesystem>

#include "cli/system/system.h"

namespace clipwerk::cli {

const char kUsage[] =
    "Usage: clipwerk divide SOURCE HOW OUTPUT...\n"
    "       clipwerk divide SOURCE HOW -o PATTERN\n"
    "       clipwerk combine -o OUTPUT INPUT...\n"
    "       clipwerk info FILE...\n"
    "       clipwerk repair FILE [--yes]\n"
    "       clipwerk register | unregister | demo\n"
    "\n"
    "Cuts and joins 16-bit PCM WAVE files without decoding them.\n"
    "\n"
    "  divide    cut SOURCE into pieces; HOW is one of the ways below. With n outputs give\n"
    "            n lengths, or n-1 and the last piece takes the rest. -o PATTERN names the\n"
    "            pieces instead (part-%02d.wav, numbered from 1; a piece is added for the rest\n"
    "            of SOURCE). When the first output is SOURCE itself, SOURCE keeps the first\n"
    "            piece. Each cut lands as near its time as the library's cutting allows.\n"
    "  combine   join the inputs, in order, into OUTPUT; when OUTPUT is the first input,\n"
    "            the others are appended to it.\n"
    "  info      show the format, length and layout of each file, and whether it is accepted.\n"
    "  repair    for a file that an interrupted job left behind (its header does not count\n"
    "            the audio it holds), show what the header says and what the file holds;\n"
    "            with --yes, rewrite the header's two size fields to match the audio.\n"
    "  register, unregister   run the library's registration.\n"
    "  demo      divide a generated tone into three pieces and join them again.\n"
    "\n"
    "How divide cuts (one of):\n"
    "  -l, --lengths LIST       piece lengths, comma-separated\n"
    "  -t, --at LIST            cut points, comma-separated, from the start of SOURCE\n"
    "      --every LEN          pieces of LEN each, the last taking what is left\n"
    "      --parts N            N pieces of equal length\n"
    "      --cue FILE           the tracks of a CUE sheet; -o PATTERN may use %n (track\n"
    "                           number), %t (title) and %p (performer); default \"%n - %t.wav\"\n"
    "  -L, --lengths-from FILE  lengths, one a line ('-': standard input)\n"
    "  -T, --at-from FILE       cut points, one a line ('-': standard input)\n"
    "                           (-L, -T and --cue read at most 16 MiB, 4 KiB a line)\n"
    "A length or time is milliseconds (3000), seconds (90.5s), sample frames (123456f) or a\n"
    "clock time (1:30, 1:30.250, 1:02:03.5).\n"
    "\n"
    "Options:\n"
    "  -o, --output NAME    the output (combine) or the name pattern (divide)\n"
    "      --dry-run        divide: show each piece's name, first frame, frames, bytes and\n"
    "                       duration as it would be cut, and write nothing\n"
    "  -f, --force          replace outputs that exist already\n"
    "  -n, --no-clobber     refuse outputs that exist already, naming them (the default)\n"
    "      --json           info, divide, combine: one JSON document on standard output\n"
    "      --floor MIB      free space to keep on the output's drive, in MiB of 1,048,576\n"
    "                       bytes (default 50)\n"
    "  -q, --quiet          print nothing but errors\n"
    "  -v, --verbose        after an error, print the library's own diagnostic lines\n"
    "      --progress       draw a progress bar, also when standard error is no terminal\n"
    "                       (without it, a bar is drawn only on a terminal)\n"
    "      --no-progress    draw none\n"
    "  -y, --yes            let repair write the file\n"
    "  -h, --help           show this text\n"
    "      --version        show the version\n"
    "\n"
    "Exit status: 0 done, 1 the job failed or was refused, 2 a usage error, 130 stopped\n"
    "(Ctrl-C, SIGTERM, SIGHUP, or standard error leading to a program that has ended).\n";

namespace {

// Options with a value, by every spelling, to their long name.
const std::map<std::string, std::string> kValued = {
    {"-l", "lengths"},      {"--lengths", "lengths"}, {"-o", "output"},
    {"--output", "output"}, {"--floor", "floor"},     {"-t", "at"},
    {"--at", "at"},         {"--every", "every"},     {"--parts", "parts"},
    {"--cue", "cue"},       {"-L", "lengths-from"},   {"--lengths-from", "lengths-from"},
    {"-T", "at-from"},      {"--at-from", "at-from"}};

uint32_t ParseFloor(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos ||
        std::stoull(text) > 0xFFFFFFFFull) {
        throw UsageError("--floor takes a number of MiB, not '" + text + "'");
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
        line.common.progress = arg == "--progress";
        *progressSet = true;
    } else if (arg == "-h" || arg == "--help") {
        line.help = true;
    } else if (arg == "--version") {
        line.version = true;
    } else if (arg == "-y" || arg == "--yes") {
        line.yes = true;
    } else if (arg == "--json") {
        line.common.json = true;
    } else if (arg == "-f" || arg == "--force") {
        line.common.force = true;
    } else if (arg == "-n" || arg == "--no-clobber") {
        line.common.force = false;
    } else if (arg == "--dry-run") {
        line.dryRun = true;
    } else {
        return false;
    }
    return true;
}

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

CommandLine ParseCommandLine(int argc, char** argv, bool stderrIsTerminal) {
    CommandLine line;
    bool progressSet = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
        const std::string name = arg.substr(0, equals);
        const auto valued = kValued.find(name);
        if (valued == kValued.end()) {
            throw UsageError("unknown option '" + arg + "'");
        }
        if (equals != std::string::npos) {
            StoreValue(line, valued->second, arg.substr(equals + 1));
        } else if (i + 1 < argc) {
            StoreValue(line, valued->second, argv[++i]);
        } else {
            throw UsageError(name + " needs a value");
        }
    }
    line.progressExplicit = progressSet;
    if (!progressSet) {
        line.common.progress = stderrIsTerminal && !line.common.quiet;
    }
    line.common.redraw = line.common.progress && (stderrIsTerminal || progressSet);
    return line;
}

std::string AbsolutePath(const std::string& path) { return sys::FullPath(path).value_or(path); }

}  // namespace clipwerk::cli
