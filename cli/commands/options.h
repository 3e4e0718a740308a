// The command line: the subcommand, its words and its options.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace clipwerk::cli {

// A mistake in the command line: reported with exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options every job command takes.
struct CommonOptions {
    uint32_t floorMb = 50;
    bool quiet = false;
    bool verbose = false;
    bool progress = false;  // draw the bar
    bool redraw = false;    // redraw it in place; otherwise only its last state is written
    bool json = false;      // one JSON document on standard output instead of the text
    bool force = false;     // outputs that exist already may be replaced
};

struct CommandLine {
    std::string command;
    std::vector<std::string> words;             // what is not an option, in order
    std::map<std::string, std::string> values;  // option name (long form) to its value
    CommonOptions common;
    bool help = false;
    bool version = false;
    bool yes = false;               // --yes: repair may write
    bool dryRun = false;            // --dry-run: divide shows its plan and writes nothing
    bool progressExplicit = false;  // --progress or --no-progress was given
};

// Splits argv; throws UsageError for an unknown option or a missing value. Options may stand
// anywhere after the subcommand; "--" ends them.
CommandLine ParseCommandLine(int argc, char** argv, bool stderrIsTerminal);

// The absolute, lexically normal form of a path, as the library must receive it.
std::string AbsolutePath(const std::string& path);

extern const char kUsage[];

}  // namespace clipwerk::cli
