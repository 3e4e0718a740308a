// --json for the jobs, read back by Python's json module: one document on standard output with
// the files, the plan and the outcome, for a divide that is done, planned only, refused, failed
// or stopped, and for a combine that is done, refused or stopped.
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/child_output.h"

namespace clipwerk::test {
namespace {

class CliJson : public Cli {
protected:
    // What a Python expression over the document `d` prints; the document is the run's standard
    // output, and the whole of it must be one JSON document.
    std::string Query(const CommandResult& result, const std::string& expression) {
        const std::string document = dir_.File("document.json");
        const std::string script = dir_.File("query.py");
        std::ofstream(document, std::ios::binary) << result.out;
        std::ofstream(script) << "import json, sys\n"
                                 "d = json.load(open(sys.argv[1]))\n"
                                 "print(" +
                                     expression + ")\n";
        const ChildRun run = RunChild({"python3", script, document}, true);
        std::string text = run.output;
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return run.started && run.status == 0 ? text : "python3 failed: " + text;
    }
};

TEST_F(CliJson, DivideDoneGivesThePlanAndWhatEachPieceHolds) {
    Source();
    const CommandResult result =
        Run({"divide", "source.wav", "-t", "3.5s", "a.wav", "b.wav", "--json"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("done divide False False",
              Query(result, "d['outcome'], d['command'], d['dry_run'], d['in_place']"));
    EXPECT_EQ("44100 2 16 441000", Query(result,
                                         "d['source']['sample_rate'], d['source']['channels'], "
                                         "d['source']['bits_per_sample'], d['source']['frames']"));
    EXPECT_EQ("[(0, 154348), (154348, 286652)]",
              Query(result, "[(p['first_frame'], p['frames']) for p in d['pieces']]"));
    EXPECT_EQ("[3500, 154350]",
              Query(result, "[d['pieces'][0]['length_ms'], d['pieces'][0]['asked_end_frame']]"));
    EXPECT_EQ("2.0", Query(result, "float(d['largest_cut_distance_frames'])"));
    EXPECT_EQ("[(True, 154348, True), (True, 286652, True)]",
              Query(result, "[(r['exists'], r['frames'], r['complete']) for r in d['results']]"));
    ExpectPiece(dir_.File("a.wav"), 0, 154348);
}

TEST_F(CliJson, DryRunPlansAndWritesNothing) {
    Source();
    const CommandResult result =
        Run({"divide", "source.wav", "--parts", "2", "-o", "p%d.wav", "--dry-run", "--json"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("planned True 2 False",
              Query(result, "d['outcome'], d['dry_run'], len(d['pieces']), 'results' in d"));
    EXPECT_FALSE(FileExists(dir_.File("p1.wav")));
}

TEST_F(CliJson, RefusalsAndFailuresCarryTheirCause) {
    Source();
    WriteFile(dir_.File("mine.txt"), Bytes{'k', 'e', 'e', 'p'});
    // Refused before anything runs: the output is a file of the user's.
    CommandResult result =
        Run({"divide", "source.wav", "-l", "3000", "mine.txt", "b.wav", "--json"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("failed True", Query(result,
                                   "d['outcome'], d['cause'].endswith('mine.txt: it exists "
                                   "already; give -f (--force) to replace it')"));
    // Refused by the library: no room above the floor.
    result = Run({"divide", "source.wav", "-l", "3000", "a.wav", "b.wav", "--floor", "4000000000",
                  "--json"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("failed True", Query(result, "d['outcome'], 'not enough free space' in d['cause']"));
    // A combine with an input that is not there.
    result = Run({"combine", "-o", "j.wav", "source.wav", "missing.wav", "--json"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("failed combine True False",
              Query(result,
                    "d['outcome'], d['command'], 'missing.wav' in d['cause'], "
                    "d['inputs'][1]['opened']"));
    // A source that is no WAVE file at all.
    WriteFile(dir_.File("noise.wav"), Bytes(100, 'x'));
    result = Run({"divide", "noise.wav", "-l", "1000", "a.wav", "b.wav", "--json"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("failed True", Query(result, "d['outcome'], 'noise.wav: ' in d['cause']"));
}

TEST_F(CliJson, CombineDoneGivesTheInputsAndTheResult) {
    Source();
    ASSERT_EQ(0, Run({"divide", "source.wav", "-t", "4s", "a.wav", "b.wav", "-q"}).status);
    const CommandResult result = Run({"combine", "-o", "j.wav", "a.wav", "b.wav", "--json"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("done False [176400, 264600] 441000 True",
              Query(result,
                    "d['outcome'], d['in_place'], [i['frames'] for i in d['inputs']], "
                    "d['result']['frames'], d['result']['header_counts_all']"));
    ExpectPiece(dir_.File("j.wav"), 0, 441000);
}

// Ctrl-C while the job runs: the document says it stopped and what each output holds.
TEST_F(CliJson, StopsAreDocumentedForBothJobs) {
    Source("long.wav", 40);
    std::string lengths = "880f";
    for (int i = 2; i < 2000; ++i) {
        lengths += ",880f";
    }
    std::vector<std::string> args = {"divide", "long.wav", "-l",    lengths,
                                     "-o",     "p%d.wav",  "--json"};
    int pid = StartCommand(args, options_);
    WaitFor([&] { return FileExists(dir_.File("p3.wav")); });
    // Frozen, so that the stop is seen to reach the job while it runs.
    ASSERT_TRUE(Freeze(pid));
    const bool dividing = !FileExists(dir_.File("p2000.wav"));
    ResumeWith(pid, SIGINT);
    CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(dividing) << "the divide had ended before it could be stopped";
    ASSERT_EQ(130, result.status) << result.err;
    // Every piece but the one the stop came in is whole.
    EXPECT_EQ("stopped True True", Query(result,
                                         "d['outcome'], len(d['results']) == 2000, "
                                         "all(r['complete'] for r in [r for r in d['results'] "
                                         "if r['exists']][:-1])"));
    // No piece the document lists as existing is empty.
    EXPECT_EQ("True", Query(result, "all(r['frames'] > 0 for r in d['results'] if r['exists'])"));

    const Bytes second = PatternAudio(size_t{kRate} * 4 * 600, 2);
    WriteFile(dir_.File("b.wav"), CanonicalWave(PcmFormat::Stereo44k(), second));
    pid = StartCommand({"combine", "-o", "j.wav", "long.wav", "b.wav", "--json"}, options_);
    WaitFor(
        [&] { return FileExists(dir_.File("j.wav")) && FileSize(dir_.File("j.wav")) > 1000000; });
    ASSERT_EQ(0, ::kill(pid, SIGINT));
    result = FinishCommand(pid, options_);
    ASSERT_EQ(130, result.status) << result.err;
    EXPECT_EQ("stopped True", Query(result, "d['outcome'], d['result']['header_counts_all']"));
}

}  // namespace
}  // namespace clipwerk::test
