// A divide that made every piece as planned reports them from what the job knows: no piece is
// opened again after the library made it, for the text report or for --json. Only a stop
// request makes the command read the pieces, since the last one may then be short. The opens
// are counted with strace, as the system sees them.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/child_output.h"

namespace clipwerk::test {
namespace {

class CliPieceReads : public Cli {
protected:
    // Runs the command under strace; the lines of every call of `calls` made by any thread.
    std::vector<std::string> TracedOpens(const std::vector<std::string>& args,
                                         const std::string& calls = "openat") {
        const std::string trace = dir_.File("opens.txt");
        // The leak checker of a sanitized build cannot run under ptrace: the other tests run
        // the command with it, this one only counts calls.
        std::vector<std::string> argv = {"/usr/bin/env",
                                         options_.env[0],
                                         "ASAN_OPTIONS=detect_leaks=0",
                                         "strace",
                                         "-f",
                                         "-qq",
                                         "-e",
                                         "trace=" + calls,
                                         "-o",
                                         trace,
                                         CLIPWERK_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        const ChildRun run = RunChild(argv, true);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(0, run.status) << run.output;
        output_ = run.output;
        std::vector<std::string> lines;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The opens of a file of that name, by its path or within its folder.
    static size_t OpensOf(const std::vector<std::string>& lines, const std::string& name) {
        const std::string quoted = "/" + name + "\"";
        const std::string inFolder = "\"" + name + "\"";
        return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(quoted) != std::string::npos ||
                   line.find(inFolder) != std::string::npos;
        }));
    }
    std::string output_;
};

TEST_F(CliPieceReads, EachPieceIsOpenedOnceByTheJobThatMakesIt) {
    const std::string source = Source();
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        const std::string folder = dir_.File(json ? "json" : "text");
        std::filesystem::create_directory(folder);
        std::vector<std::string> args = {"divide", "--no-progress",    source, "--parts", "4",
                                         "-o",     folder + "/p%d.wav"};
        if (json) {
            args.push_back("--json");
        }
        const std::vector<std::string> opens = TracedOpens(args);
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(1u, OpensOf(opens, "p" + std::to_string(k) + ".wav")) << k;
        }
        // What it says of the pieces is what a reading of them gives.
        for (int k = 0; k < 4; ++k) {
            ExpectPiece(folder + "/p" + std::to_string(k + 1) + ".wav",
                        uint64_t(k) * kRate * 10 / 4, kRate * 10 / 4);
        }
        if (json) {
            EXPECT_NE(std::string::npos,
                      output_.find("\"file_bytes\": " + std::to_string(44 + kRate * 10)))
                << output_;
            EXPECT_NE(std::string::npos, output_.find("\"complete\": true")) << output_;
        } else {
            EXPECT_NE(std::string::npos, output_.find("divided into 4 pieces")) << output_;
        }
    }
}

// The job's pipe carries the batches of every piece, and the pieces' folder is asked once
// whether it takes new files: as many pipes and such questions for 8 pieces as for 2.
TEST_F(CliPieceReads, OnePipeAndOneLookAtTheFolderForEveryPiece) {
    const std::string source = Source();
    std::vector<size_t> pipes;
    std::vector<size_t> looks;
    for (const int parts : {2, 8}) {
        const std::string folder = dir_.File("parts" + std::to_string(parts));
        std::filesystem::create_directory(folder);
        const std::vector<std::string> calls =
            TracedOpens(std::vector<std::string>{"divide", "-q", "--no-progress", source, "--parts",
                                                 std::to_string(parts), "-o", folder + "/p%d.wav"},
                        "pipe2,access,faccessat,faccessat2");
        const auto count = [&](const std::string& what) {
            return size_t(std::count_if(calls.begin(), calls.end(), [&](const auto& line) {
                return line.find(what) != std::string::npos;
            }));
        };
        pipes.push_back(count("pipe2("));
        looks.push_back(count("\"" + folder + "\""));
        if (parts == 8) {
            ExpectPiece(folder + "/p8.wav", uint64_t(kRate) * 10 / 8 * 7, kRate * 10 / 8);
        }
    }
    EXPECT_GE(pipes[0], 1u);
    EXPECT_EQ(pipes[0], pipes[1]);
    EXPECT_GE(looks[0], 1u);
    EXPECT_EQ(looks[0], looks[1]);
}

}  // namespace
}  // namespace clipwerk::test
