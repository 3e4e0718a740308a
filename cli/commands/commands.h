// The subcommands of clipwerk; each returns the process's exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands/options.h"
#include "cli/text/charsets.h"
#include "cli/text/divide_ways.h"
#include "cli/text/pattern.h"

namespace clipwerk::cli {

struct DivideRequest {
    DivideRequest() = default;
    // Pieces of `lengths` milliseconds, as the demo asks for them.
    DivideRequest(std::string source, std::vector<uint32_t> lengths,
                  std::vector<std::string> outputs, std::optional<NamePattern> pattern)
        : source(std::move(source)),
          lengths(std::move(lengths)),
          outputs(std::move(outputs)),
          pattern(std::move(pattern)) {}

    std::string source;
    std::vector<uint32_t> lengths;     // ms, one per output or one fewer, when `way` is not set
    std::vector<std::string> outputs;  // empty when a pattern names them
    std::optional<NamePattern> pattern;
    std::optional<DivideWay> way;  // how the pieces are asked for
    // A file to read the way from ("-": standard input): lengths or cut points one a line, or
    // a CUE sheet; `way` then says which, and the file's items are added to it.
    std::string wayFile;
    bool cueSheet = false;
    std::string patternText;            // -o as given, for a CUE sheet's fields
    bool cdFrames = false;              // --cd-frames: a clock time's two decimals are CD frames
    std::optional<Charset> cueCharset;  // --cue-charset, or nothing to guess
    bool dryRun = false;
    bool inPlace = false;   // asked for with --in-place
    bool dropTags = false;  // an in-place divide may drop the chunks behind the audio
};

struct CombineRequest {
    CombineRequest(std::vector<std::string> inputs, std::string output)
        : inputs(std::move(inputs)), output(std::move(output)) {}

    std::vector<std::string> inputs;
    std::string output;     // "-": standard output
    std::string inputList;  // -L: a file of input names, one a line ("-": standard input)
    bool dropTags = false;  // an in-place combine may write over the chunks behind the audio
};

int RunDivide(const DivideRequest& request, const CommonOptions& options);
int RunCombine(const CombineRequest& request, const CommonOptions& options);
int RunInfo(const std::vector<std::string>& files, const CommonOptions& options);
// Shows what a file's header says against what it holds; with `write`, mends its two sizes.
int RunRepair(const std::string& file, bool write, const CommonOptions& options);
int RunRegistration(bool unregister, const CommonOptions& options);
int RunDemo(const CommonOptions& options);

}  // namespace clipwerk::cli
