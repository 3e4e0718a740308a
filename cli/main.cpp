// clipwerk: cuts and joins 16-bit PCM WAVE files through the Clipwerk library's public API.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/context.h"
#include "cli/lengths.h"
#include "cli/system.h"

namespace clipwerk::cli {

namespace {

void NeedWords(const CommandLine& line, size_t least, const char* what) {
    if (line.words.size() < least) {
        throw UsageError(line.command + " needs " + what);
    }
}

void NoValues(const CommandLine& line) {
    // A --floor never trips this test, because the parser stores it in the common options and not
    // among the values. A short spelling is reported by its long name: -l appears as --lengths.
    if (!line.values.empty()) {
        throw UsageError(line.command + " takes no --" + line.values.begin()->first);
    }
}

DivideRequest DivideFrom(const CommandLine& line) {
    NeedWords(line, 1, "a source file");
    DivideRequest request;
    request.source = line.words[0];
    // Everything after the source is an output, so "divide a.wav -l 3000 b.wav c.wav" gives two
    // outputs. Whether their number fits the number of lengths is not checked here.
    request.outputs.assign(line.words.begin() + 1, line.words.end());
    const auto lengths = line.values.find("lengths");
    if (lengths == line.values.end()) {
        throw UsageError("divide needs -l LEN[,LEN...]");
    }
    const auto parsed = ParseLengthList(lengths->second);
    if (!parsed) {
        throw UsageError("'" + lengths->second +
                         "' is no list of lengths: give milliseconds (3000) or times (1:30, "
                         "1:30.250, 0:03.5), separated by commas");
    }
    request.lengths = *parsed;
    if (const auto pattern = line.values.find("output"); pattern != line.values.end()) {
        request.pattern = NamePattern::Parse(pattern->second);
        // A pattern that does not parse has to stop here: passed on empty, the request would look
        // as if no -o had been given.
        if (!request.pattern) {
            throw UsageError("'" + pattern->second +
                             "' is no name pattern: it needs one %d (such as part-%02d.wav)");
        }
    }
    return request;
}

CombineRequest CombineFrom(const CommandLine& line) {
    const auto output = line.values.find("output");
    if (output == line.values.end()) {
        throw UsageError("combine needs -o OUTPUT");
    }
    if (line.values.count("lengths") != 0) {
        throw UsageError("combine takes no --lengths");
    }
    NeedWords(line, 1, "at least one input");
    // The output comes by option, so all the words are inputs, kept in the order typed, which is
    // the order of joining.
    return CombineRequest{line.words, output->second};
}

int Dispatch(CommandLine& line) {
    // Tested ahead of the branches because only repair reads the flag; the others would drop it
    // without a word.
    if (line.yes && line.command != "repair") {
        throw UsageError(line.command + " takes no --yes");
    }
    if (line.command == "divide") {
        return RunDivide(DivideFrom(line), line.common);
    }
    if (line.command == "combine") {
        return RunCombine(CombineFrom(line), line.common);
    }
    if (line.command == "info") {
        NoValues(line);
        NeedWords(line, 1, "at least one file");
        return RunInfo(line.words, line.common);
    }
    if (line.command == "repair") {
        NoValues(line);
        NeedWords(line, 1, "a file");
        if (line.words.size() > 1) {
            throw UsageError("repair takes one file");
        }
        return RunRepair(line.words[0], line.yes, line.common);
    }
    if (line.command == "register" || line.command == "unregister") {
        NoValues(line);
        return RunRegistration(line.command == "unregister", line.common);
    }
    if (line.command == "demo") {
        NoValues(line);
        // Parsing turns progress on by itself only for a terminal; demo turns it on elsewhere too,
        // unless -q or an explicit flag decides. The redraw setting keeps its parsed value, so
        // with standard error in a file progress is true and redraw false, a pair for which
        // ProgressBar prints just its finishing line.
        if (!line.progressExplicit) {
            line.common.progress = !line.common.quiet;
        }
        return RunDemo(line.common);
    }
    if (line.command.empty()) {
        throw UsageError("no command given");
    }
    throw UsageError("unknown command '" + line.command + "'");
}

int Main(int argc, char** argv) {
    // First of all, so that no signal and no unread standard error can end the command between
    // two steps of a job, nor while it says what went wrong.
    sys::InstallStopHandlers();
    try {
        const std::vector<std::string> words = sys::Arguments(argc, argv);
        std::vector<char*> pointers;
        // The pointers lead into the strings of words, which must stay alive and unchanged until
        // parsing is over. The parser starts at element 1, so element 0 has to be the program
        // name. It copies each argument and writes to none, which is what allows the const_cast.
        for (const std::string& word : words) {
            pointers.push_back(const_cast<char*>(word.c_str()));
        }
        CommandLine line = ParseCommandLine(static_cast<int>(pointers.size()), pointers.data(),
                                            sys::IsTerminal(2));
        // Help wins over version, and both win over a missing or unknown command. A malformed
        // option has already thrown by now, even when --help stands beside it.
        if (line.help) {
            std::fputs(kUsage, stdout);
            return kExitDone;
        }
        if (line.version) {
            std::printf("clipwerk %s\n", CLIPWERK_VERSION);
            return kExitDone;
        }
        return Dispatch(line);
    } catch (const UsageError& error) {
        // Usage errors get the hint and an exit status of their own, so that a script can tell a
        // mistyped command from a job that failed.
        std::fprintf(stderr, "clipwerk: %s\nTry 'clipwerk --help'.\n", error.what());
        return kExitUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clipwerk: %s\n", error.what());
        return kExitFailed;
    }
}

}  // namespace

}  // namespace clipwerk::cli

int main(int argc, char** argv) { return clipwerk::cli::Main(argc, argv); }
