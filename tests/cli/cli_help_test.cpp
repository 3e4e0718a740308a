// The command's documentation keeps up with it: every option that `clipwerk --help` names is
// described in the manual page and offered by the bash completion, the completion offers the
// right files for each word, and the manual page renders without a warning.
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

const std::string kManual = std::string(CLIPWERK_SOURCE_DIR) + "/man/clipwerk.1";
// As built: the lists in it are the built command's.
const std::string kCompletion = std::string(CLIPWERK_BINARY_DIR) + "/completion/clipwerk.bash";

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Options as a text names them: a dash or two and a letter, at the start of a word.
std::set<std::string> OptionsIn(const std::string& text) {
    static const std::regex option(R"((^|[\s,\[(|])(--?[A-Za-z][-A-Za-z]*))");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        found.insert((*it)[2].str());
    }
    return found;
}

std::string Join(const std::set<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += word + " ";
    }
    return text;
}

std::set<std::string> Missing(const std::set<std::string>& wanted,
                              const std::set<std::string>& have) {
    std::set<std::string> missing;
    std::set_difference(wanted.begin(), wanted.end(), have.begin(), have.end(),
                        std::inserter(missing, missing.end()));
    return missing;
}

// Runs a shell command; its exit status, its standard output in *out and its standard error in
// *err.
int Shell(const std::string& command, std::string* out, std::string* err, const TempDir& dir) {
    const std::string errFile = dir.File("shell.err");
    FILE* pipe = ::popen((command + " 2>'" + errFile + "'").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    out->clear();
    char buffer[512];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out->append(buffer, got);
    }
    const int status = ::pclose(pipe);
    *err = Slurp(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Help : public Cli {
protected:
    // The options of `clipwerk --help`.
    std::set<std::string> HelpOptions() {
        const CommandResult result = Run({"--help"});
        EXPECT_EQ(0, result.status) << result.err;
        return OptionsIn(result.out);
    }

    // A folder of its own for the completion's file names.
    std::string Words() { return dir_.File("words"); }

    // What the completion offers for the words of a command line, the last one being completed,
    // in Words(), sorted.
    std::vector<std::string> Complete(const std::vector<std::string>& words) {
        std::filesystem::create_directories(Words());
        std::string script = "cd '" + Words() + "' && source '" + kCompletion + "' && COMP_WORDS=(";
        for (const std::string& word : words) {
            script += " '" + word + "'";
        }
        script += " ); COMP_CWORD=" + std::to_string(words.size() - 1) +
                  "; COMPREPLY=(); _clipwerk; printf '%s\\n' \"${COMPREPLY[@]}\"";
        std::string out;
        std::string err;
        const int status = Shell("bash --norc --noprofile -c '" +
                                     std::regex_replace(script, std::regex("'"), "'\\''") + "'",
                                 &out, &err, dir_);
        EXPECT_EQ(0, status) << err;
        EXPECT_EQ("", err);
        std::vector<std::string> offers;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) {
                offers.push_back(line);
            }
        }
        std::sort(offers.begin(), offers.end());
        return offers;
    }
};

TEST_F(Help, TheHelpNamesTheOptionsItIsKnownBy) {
    // The check below is only as good as the reading of the help text.
    const std::set<std::string> options = HelpOptions();
    for (const char* option : {"-l", "--lengths", "--lengths-from", "-T", "--at-from", "--cue",
                               "--dry-run", "--no-clobber", "--floor", "--version"}) {
        EXPECT_EQ(1u, options.count(option)) << option << " in " << Join(options);
    }
    EXPECT_EQ(0u, options.count("-%02d")) << Join(options);
    EXPECT_GE(options.size(), 30u) << Join(options);
}

TEST_F(Help, EveryOptionOfTheHelpIsDescribedInTheManual) {
    // In the manual page's source a dash is "\-"; each option must head an entry of a list (the
    // line after .TP), which is where the page says what it does.
    const std::string page = Slurp(kManual);
    ASSERT_FALSE(page.empty()) << kManual;
    std::string tags;
    std::istringstream lines(page);
    bool tag = false;
    for (std::string line; std::getline(lines, line);) {
        if (tag) {
            tags += std::regex_replace(line, std::regex(R"(\\-)"), "-") + "\n";
        }
        tag = line.rfind(".TP", 0) == 0;
    }
    const std::set<std::string> described = OptionsIn(tags);
    const std::set<std::string> options = HelpOptions();
    EXPECT_EQ("", Join(Missing(options, described))) << "not described in the manual";
    // Nor does the manual describe an option that the command no longer has.
    EXPECT_EQ("", Join(Missing(described, options))) << "in the manual but not in --help";
}

TEST_F(Help, EveryOptionOfTheHelpIsOfferedByTheCompletion) {
    const std::vector<std::string> offered = Complete({"clipwerk", "-"});
    const std::set<std::string> offers(offered.begin(), offered.end());
    const std::set<std::string> options = HelpOptions();
    EXPECT_EQ("", Join(Missing(options, offers))) << "not offered by the completion";
    EXPECT_EQ("", Join(Missing(offers, options))) << "offered, but not in --help";
}

TEST_F(Help, TheCompletionOffersWhatEachWordTakes) {
    std::filesystem::create_directories(Words() + "/sub");
    for (const char* name : {"talk.wav", "LOUD.WAV", "notes.txt", "album.cue"}) {
        WriteFile(Words() + "/" + name, Bytes{'x'});
    }
    using Words = std::vector<std::string>;
    struct Case {
        Words words;
        Words expected;
    };
    const Words wavs = {"LOUD.WAV", "sub", "talk.wav"};
    const Words files = {"LOUD.WAV", "album.cue", "notes.txt", "sub", "talk.wav"};
    const Case cases[] = {
        {{"clipwerk", ""},
         {"combine", "demo", "divide", "help", "info", "register", "repair", "unregister"}},
        {{"clipwerk", "help", "re"}, {"register", "repair"}},
        {{"clipwerk", "help", "info", ""}, {}},
        {{"clipwerk", "c"}, {"combine"}},
        // Sources and inputs: WAVE files (and folders to look in).
        {{"clipwerk", "divide", ""}, wavs},
        {{"clipwerk", "-q", "divide", "--floor", "0", ""}, wavs},
        {{"clipwerk", "combine", "-o", "all.wav", "talk.wav", ""}, wavs},
        {{"clipwerk", "info", ""}, wavs},
        {{"clipwerk", "repair", ""}, wavs},
        // With no WAVE file of that name, any file.
        {{"clipwerk", "info", "no"}, {"notes.txt"}},
        // Outputs of a divide: any name, the source too.
        {{"clipwerk", "divide", "talk.wav", "-l", "3000", ""}, files},
        // A CUE sheet, also when bash split --cue=FILE at its '='.
        {{"clipwerk", "divide", "talk.wav", "--cue", ""}, {"album.cue", "sub"}},
        {{"clipwerk", "divide", "talk.wav", "--cue", "=", ""}, {"album.cue", "sub"}},
        // A list of lengths or times from a file, or '-' for standard input.
        {{"clipwerk", "divide", "talk.wav", "-L", ""},
         {"-", "LOUD.WAV", "album.cue", "notes.txt", "sub", "talk.wav"}},
        {{"clipwerk", "divide", "talk.wav", "--at-from", "n"}, {"notes.txt"}},
        // Values that are no file.
        {{"clipwerk", "divide", "talk.wav", "-l", ""}, {}},
        {{"clipwerk", "divide", "talk.wav", "--parts", ""}, {}},
        {{"clipwerk", "combine", "--floor", ""}, {}},
        // Each command's own options.
        {{"clipwerk", "repair", "talk.wav", "--y"}, {"--yes"}},
        {{"clipwerk", "divide", "talk.wav", "--d"}, {"--drop-tags", "--dry-run"}},
        {{"clipwerk", "combine", "--d"}, {"--drop-tags"}},
        {{"clipwerk", "info", "--j"}, {"--json"}},
        {{"clipwerk", "demo", "--v"}, {"--verbose"}},
        {{"clipwerk", "repair", "--f"}, {}},
        {{"clipwerk", "nosuch", "--"}, {}},
        {{"clipwerk", "no-such", "-"}, {}},
        // After "--" a word that begins with a dash is a name.
        {{"clipwerk", "info", "--", "--j"}, {}},
        {{"clipwerk", "demo", ""}, {}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& word : c.words) {
            line += "[" + word + "]";
        }
        SCOPED_TRACE(line);
        EXPECT_EQ(c.expected, Complete(c.words));
    }
}

// The options each command takes, besides -q, -v, --progress, --no-progress and -h that every
// command takes; --version stands alone.
struct Takes {
    const char* command;
    std::set<std::string> options;
};

const std::set<std::string> kEveryCommand = {"-q",         "--quiet",       "-v", "--verbose",
                                             "--progress", "--no-progress", "-h", "--help"};
const std::set<std::string> kClobber = {"-o", "--output",     "-f",     "--force",
                                        "-n", "--no-clobber", "--json", "--floor"};

std::vector<Takes> CommandsAndOptions() {
    std::set<std::string> divide = {
        "-l",           "--lengths",  "-t",          "--at",           "--every",
        "--parts",      "--cue",      "-L",          "--lengths-from", "-T",
        "--at-from",    "--in-place", "--drop-tags", "--dry-run",      "--cd-frames",
        "--cue-charset"};
    divide.insert(kClobber.begin(), kClobber.end());
    std::set<std::string> combine = {"-L", "--lengths-from", "--drop-tags"};
    combine.insert(kClobber.begin(), kClobber.end());
    std::vector<Takes> table = {
        {"divide", divide},    {"combine", combine},
        {"info", {"--json"}},  {"repair", {"-y", "--yes", "--json"}},
        {"register", {}},      {"unregister", {}},
        {"demo", {"--floor"}}, {"help", {}},
    };
    for (Takes& row : table) {
        row.options.insert(kEveryCommand.begin(), kEveryCommand.end());
    }
    return table;
}

bool TakesAValue(const std::string& option) {
    static const std::set<std::string> valued = {
        "-l",        "--lengths", "-t",       "--at",           "--every",
        "--parts",   "--cue",     "-L",       "--lengths-from", "-T",
        "--at-from", "-o",        "--output", "--floor",        "--cue-charset"};
    return valued.count(option) != 0;
}

// Every option given to every command: one it does not take is a usage error that names both,
// before anything runs; one it takes is not refused. The commands that would run with no words
// get one, which they refuse only after their options.
TEST_F(Help, ACommandRefusesTheOptionsItDoesNotTake) {
    const std::set<std::string> every = HelpOptions();
    for (const Takes& row : CommandsAndOptions()) {
        const std::string command = row.command;
        const bool runsBare = command == "register" || command == "unregister" ||
                              command == "demo" || command == "help";
        for (const std::string& option : every) {
            SCOPED_TRACE(command + " " + option);
            std::vector<std::string> args = {command, option};
            if (TakesAValue(option)) {
                args.push_back("1000");
            }
            if (runsBare) {
                args.push_back("extra");
            }
            const CommandResult result = Run(args);
            const std::string refusal = command + " takes no " + option;
            if (row.options.count(option) != 0) {
                EXPECT_EQ(std::string::npos, result.err.find(" takes no -")) << result.err;
            } else {
                EXPECT_EQ(2, result.status);
                EXPECT_EQ(0u, result.err.find("clipwerk: " + refusal)) << result.err;
                EXPECT_EQ("", result.out);
            }
        }
    }
}

TEST_F(Help, ARefusedOptionIsNamedAsGivenAndByItsLongName) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"info", "-f", "a.wav"}, "info takes no -f (--force)\n"},
        {{"repair", "--force", "a.wav"}, "repair takes no --force\n"},
        {{"info", "a.wav", "-o", "b.wav"}, "info takes no -o (--output)\n"},
        {{"combine", "-o", "all.wav", "--cue=album.cue", "a.wav"}, "combine takes no --cue\n"},
        // An option before the command counts for it too.
        {{"-y", "divide", "a.wav", "-l", "1000", "b.wav"}, "divide takes no -y (--yes)\n"},
        {{"info", "--version"}, "info takes no --version\n"},
    };
    for (const Case& c : cases) {
        const CommandResult result = Run(c.args);
        EXPECT_EQ(2, result.status) << c.message;
        EXPECT_EQ(std::string("clipwerk: ") + c.message + "Try 'clipwerk --help'.\n", result.err);
    }
}

// `clipwerk help COMMAND` and `clipwerk COMMAND --help` show one text, which names exactly the
// options the command takes; the completion offers exactly those.
TEST_F(Help, EachCommandsHelpAndCompletionNameExactlyItsOptions) {
    for (const Takes& row : CommandsAndOptions()) {
        SCOPED_TRACE(row.command);
        const CommandResult help = Run({"help", row.command});
        EXPECT_EQ(0, help.status) << help.err;
        EXPECT_EQ(0u, help.out.find(std::string("Usage: clipwerk ") + row.command)) << help.out;
        EXPECT_EQ(Join(row.options), Join(OptionsIn(help.out)));
        for (const char* flag : {"--help", "-h"}) {
            const CommandResult asked = Run({row.command, flag});
            EXPECT_EQ(0, asked.status) << asked.err;
            EXPECT_EQ(help.out, asked.out);
        }
        const std::vector<std::string> offered = Complete({"clipwerk", row.command, "-"});
        EXPECT_EQ(Join(row.options), Join(std::set<std::string>(offered.begin(), offered.end())));
    }
}

TEST_F(Help, HelpAloneIsTheWholeHelpAndNamesOnlyCommands) {
    const CommandResult whole = Run({"--help"});
    EXPECT_EQ(0, whole.status);
    EXPECT_EQ(whole.out, Run({"help"}).out);
    for (const Takes& row : CommandsAndOptions()) {
        EXPECT_NE(std::string::npos, whole.out.find(std::string("\n  ") + row.command + " "))
            << row.command;
    }
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"help", "nosuch"}, "unknown command 'nosuch'"},
        {{"help", "info", "repair"}, "help takes one command"},
        {{"nosuch", "--help"}, "unknown command 'nosuch'"},
    };
    for (const Case& c : cases) {
        const CommandResult result = Run(c.args);
        EXPECT_EQ(2, result.status) << c.message;
        EXPECT_EQ(std::string("clipwerk: ") + c.message + "\nTry 'clipwerk --help'.\n", result.err);
        EXPECT_EQ("", result.out);
    }
}

// Each option's entry in the manual gives the spellings and the value that the help gives.
TEST_F(Help, TheManualsEntriesSpellEachOptionAsTheHelpDoes) {
    const std::string page = std::regex_replace(Slurp(kManual), std::regex(R"(\\-)"), "-");
    const CommandResult help = Run({"--help"});
    static const std::regex row(R"((?:^|\n)  (?:(-[A-Za-z]), |    )(--[-a-z]+)(?: ([A-Z]+))?)");
    size_t spellings = 0;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), row);
         it != std::sregex_iterator(); ++it) {
        const std::string shortName = (*it)[1].str();
        const std::string longName = (*it)[2].str();
        const std::string value = (*it)[3].str();
        spellings += shortName.empty() ? 1 : 2;
        std::string tag;
        if (!shortName.empty()) {
            tag = ".BR " + shortName + " \", \" " + longName;
            tag += value.empty() ? "\n" : " \" \\fI" + value + "\\fR\"\n";
        } else {
            tag = value.empty() ? ".B " + longName + "\n"
                                : ".BI " + longName + " \" " + value + "\"\n";
        }
        EXPECT_NE(std::string::npos, page.find(".TP\n" + tag)) << tag;
    }
    EXPECT_EQ(HelpOptions().size(), spellings) << "the rows read from the help";
}

// The entry of an option that only some commands take names them, as the help does.
TEST_F(Help, TheManualsEntriesNameTheCommandsThatTakeAnOption) {
    const std::string page = std::regex_replace(Slurp(kManual), std::regex(R"(\\-)"), "-");
    const std::string options = page.substr(page.find("\n.SH OPTIONS\n"));
    const std::string help = Run({"--help"}).out;
    // Each row's label, the line "(divide, combine)" under the option it belongs to.
    static const std::regex head(R"(^  (?:-[A-Za-z], |    )(--[-a-z]+).*)");
    static const std::regex label(R"(^ +\(([a-z]+(?:, [a-z]+)*)\)$)");
    size_t labelled = 0;
    std::string option;
    std::istringstream lines(help.substr(help.find("\nOptions:\n")));
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, head)) {
            option = match[1].str();
        }
        if (!std::regex_match(line, match, label)) {
            continue;
        }
        ++labelled;
        const size_t tag = options.find(" " + option);
        ASSERT_NE(std::string::npos, tag) << option;
        std::string entry = options.substr(tag, options.find("\n.TP", tag) - tag);
        std::transform(entry.begin(), entry.end(), entry.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::istringstream names(match[1].str());
        for (std::string name; std::getline(names >> std::ws, name, ',');) {
            EXPECT_NE(std::string::npos, entry.find(name)) << option << " names no " << name;
        }
    }
    EXPECT_GE(labelled, 6u) << "the rows read from the help";
}

TEST_F(Help, TheManualRendersWithoutWarnings) {
    std::string out;
    std::string err;
    EXPECT_EQ(0, Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '" + kManual + "'", &out, &err,
                       dir_));
    EXPECT_EQ("", err);
    EXPECT_NE(std::string::npos, out.find("HOW DIVIDE CUTS")) << out;
    // groff's every warning, and at a narrow width too.
    EXPECT_EQ(0, Shell("groff -ww -man -Tutf8 -z '" + kManual + "'", &out, &err, dir_));
    EXPECT_EQ("", err);
    EXPECT_EQ(0, Shell("LC_ALL=C.UTF-8 MANWIDTH=60 man --warnings -l '" + kManual + "'", &out, &err,
                       dir_));
    EXPECT_EQ("", err);
}

}  // namespace
}  // namespace clipwerk::test
