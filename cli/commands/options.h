// The command line: the subcommand, its words and its options.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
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

// An option as the help shows it and the parser knows it.
struct OptionEntry {
    const char* shortName = "";  // "-l", or "" when it has none
    const char* longName;        // "lengths", spelled "--lengths"
    const char* value = "";      // the name of its value ("LIST"), or "" for a flag
    const char* help;            // what it does, '\n' between the lines of the help
    bool way = false;            // one of the ways a divide is asked for its pieces
};

// Every option of the command, in the order the help shows them.
std::span<const OptionEntry> Options();
// The option of a spelling ("-l" or "--lengths"), or none.
const OptionEntry* FindOption(std::string_view spelling);

struct CommandLine {
    std::string command;
    std::vector<std::string> words;             // what is not an option, in order
    std::map<std::string, std::string> values;  // option name (long form) to its value
    std::vector<std::string> given;             // each option as it was spelled, in order
    CommonOptions common;
    bool help = false;
    bool version = false;
    bool yes = false;               // --yes: repair may write
    bool dryRun = false;            // --dry-run: divide shows its plan and writes nothing
    bool inPlace = false;           // --in-place: the divide's source keeps the first piece
    bool dropTags = false;          // --drop-tags: an in-place job may drop trailing chunks
    bool progressExplicit = false;  // --progress or --no-progress was given
};

// Splits argv; throws UsageError for an unknown option or a missing value. Options may stand
// anywhere after the subcommand; "--" ends them.
CommandLine ParseCommandLine(int argc, char** argv, bool stderrIsTerminal);

// Refuses a line with fewer than `least` words; `what` says what they are.
void NeedWords(const CommandLine& line, size_t least, const char* what);
// Refuses a line with words.
void NoWords(const CommandLine& line);

// The absolute, lexically normal form of a path, as the library must receive it.
std::string AbsolutePath(const std::string& path);

}  // namespace clipwerk::cli
