// clipwerk: cuts and joins 16-bit PCM WAVE files through the Clipwerk library's public API.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/jobs/context.h"
#include "cli/system/system.h"
#include "cli/text/lengths.h"
#include "cli/text/shown.h"

namespace clipwerk::cli {

namespace {

void NeedWords(const CommandLine& line, size_t least, const char* what) {
    if (line.words.size() < least) {
        throw UsageError(line.command + " needs " + what);
    }
}

void NoValues(const CommandLine& line) {
    if (!line.values.empty()) {
        throw UsageError(line.command + " takes no --" + line.values.begin()->first);
    }
}

// The options that ask for a divide's pieces, one of which a divide takes.
constexpr const char* kWayOptions[] = {"lengths", "at",           "every",  "parts",
                                       "cue",     "lengths-from", "at-from"};

// The one way of asking for pieces that the line gives.
std::pair<std::string, std::string> WayOption(const CommandLine& line) {
    std::pair<std::string, std::string> way;
    for (const char* name : kWayOptions) {
        const auto value = line.values.find(name);
        if (value == line.values.end()) {
            continue;
        }
        if (!way.first.empty()) {
            throw UsageError("give one of --" + way.first + " and --" + value->first +
                             ", not both");
        }
        way = *value;
    }
    if (way.first.empty()) {
        throw UsageError(
            "divide needs the pieces: -l LENGTHS, -t TIMES, --every LEN, --parts N, --cue FILE, "
            "-L FILE or -T FILE");
    }
    return way;
}

std::vector<Span> SpansOf(const std::string& option, const std::string& text) {
    const auto spans = ParseSpanList(text);
    if (!spans) {
        throw UsageError("--" + option + " '" + text +
                         "': give milliseconds (3000), seconds (90.5s), frames (123456f) or times "
                         "(1:30, 1:30.250), separated by commas");
    }
    return *spans;
}

DivideWay WayFrom(const std::string& option, const std::string& value, DivideRequest& request) {
    DivideWay way;
    if (option == "lengths" || option == "lengths-from") {
        way.kind = DivideWay::Kind::kLengths;
    } else if (option == "at" || option == "at-from") {
        way.kind = DivideWay::Kind::kAt;
        way.what = "the cut points";
    } else if (option == "every") {
        way.kind = DivideWay::Kind::kEvery;
        way.what = "pieces of " + value;
        way.spans = SpansOf(option, value);
        if (way.spans.size() != 1) {
            throw UsageError("--every takes one length");
        }
    } else if (option == "parts") {
        way.kind = DivideWay::Kind::kParts;
        way.what = value + " parts";
        if (value.empty() || value.size() > 6 ||
            value.find_first_not_of("0123456789") != value.npos || std::stoul(value) == 0) {
            throw UsageError("--parts takes a number of pieces from 1 on, not '" + value + "'");
        }
        way.parts = static_cast<uint32_t>(std::stoul(value));
    } else {
        way.kind = DivideWay::Kind::kCuts;
        way.what = "the sheet's tracks";
        request.cueSheet = true;
    }
    if (option == "lengths" || option == "at") {
        way.spans = SpansOf(option, value);
    }
    if (option == "lengths-from" || option == "at-from" || option == "cue") {
        request.wayFile = value;
    }
    return way;
}

DivideRequest DivideFrom(const CommandLine& line) {
    NeedWords(line, 1, "a source file");
    DivideRequest request;
    request.source = line.words[0];
    request.outputs.assign(line.words.begin() + 1, line.words.end());
    const auto [option, value] = WayOption(line);
    request.way = WayFrom(option, value, request);
    request.dryRun = line.dryRun;
    if (const auto pattern = line.values.find("output"); pattern != line.values.end()) {
        request.patternText = pattern->second;
        if (!request.cueSheet) {
            request.pattern = NamePattern::Parse(pattern->second);
            if (!request.pattern) {
                throw UsageError("'" + pattern->second +
                                 "' is no name pattern: it needs one %d (such as part-%02d.wav)");
            }
        }
    }
    return request;
}

CombineRequest CombineFrom(const CommandLine& line) {
    const auto output = line.values.find("output");
    if (output == line.values.end()) {
        throw UsageError("combine needs -o OUTPUT");
    }
    for (const char* way : kWayOptions) {
        if (line.values.count(way) != 0) {
            throw UsageError(std::string("combine takes no --") + way);
        }
    }
    NeedWords(line, 1, "at least one input");
    return CombineRequest{line.words, output->second};
}

int Dispatch(CommandLine& line) {
    if (line.yes && line.command != "repair") {
        throw UsageError(line.command + " takes no --yes");
    }
    if (line.dryRun && line.command != "divide") {
        throw UsageError(line.command + " takes no --dry-run");
    }
    if (line.common.json && line.command != "divide" && line.command != "combine" &&
        line.command != "info") {
        throw UsageError(line.command + " takes no --json");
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
    if (line.command == "register" || line.command == "unregister" || line.command == "demo") {
        NoValues(line);
        if (!line.words.empty()) {
            throw UsageError(line.command + " takes no '" + line.words[0] + "'");
        }
    }
    if (line.command == "register" || line.command == "unregister") {
        return RunRegistration(line.command == "unregister", line.common);
    }
    if (line.command == "demo") {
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
        for (const std::string& word : words) {
            pointers.push_back(const_cast<char*>(word.c_str()));
        }
        CommandLine line = ParseCommandLine(static_cast<int>(pointers.size()), pointers.data(),
                                            sys::IsTerminal(2));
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
        std::fprintf(stderr, "clipwerk: %s\nTry 'clipwerk --help'.\n", Shown(error.what()).c_str());
        return kExitUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clipwerk: %s\n", Shown(error.what()).c_str());
        return kExitFailed;
    }
}

}  // namespace

}  // namespace clipwerk::cli

int main(int argc, char** argv) { return clipwerk::cli::Main(argc, argv); }
