// --json for the jobs, read back by Python's json module: one document on standard output with
// the files, the plan and the outcome, for a divide that is done, planned only, refused, failed
// or stopped, for a combine that is done, refused or stopped, for repair, and for a usage error.
// Every document a run writes is also checked against the schema file (tests/cli/run_command).
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/child_output.h"
#include "tests/support/json_schema.h"
#include "tests/support/wave_builder.h"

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
    EXPECT_EQ("[(0, 154350), (154350, 286650)]",
              Query(result, "[(p['first_frame'], p['frames']) for p in d['pieces']]"));
    EXPECT_EQ("[3500, 154350.0]",
              Query(result, "[d['pieces'][0]['length_ms'], d['pieces'][0]['asked_end_frame']]"));
    EXPECT_EQ("0.0", Query(result, "float(d['largest_cut_distance_frames'])"));
    EXPECT_EQ("[(True, 154350, True), (True, 286650, True)]",
              Query(result, "[(r['exists'], r['frames'], r['complete']) for r in d['results']]"));
    ExpectPiece(dir_.File("a.wav"), 0, 154350);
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

TEST_F(CliJson, RefusalsAndFailuresCarryTheirReason) {
    Source();
    WriteFile(dir_.File("mine.txt"), Bytes{'k', 'e', 'e', 'p'});
    // Refused before anything runs: the output is a file of the user's.
    CommandResult result =
        Run({"divide", "source.wav", "-l", "3000", "mine.txt", "b.wav", "--json"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("failed True", Query(result,
                                   "d['outcome'], d['reason'].endswith('mine.txt: it exists "
                                   "already; give -f (--force) to replace it')"));
    // Refused by the library: no room above the floor.
    result = Run({"divide", "source.wav", "-l", "3000", "a.wav", "b.wav", "--floor", "4000000000",
                  "--json"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("failed True", Query(result, "d['outcome'], 'not enough free space' in d['reason']"));
    // A combine with an input that is not there.
    result = Run({"combine", "-o", "j.wav", "source.wav", "missing.wav", "--json"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("failed combine True False",
              Query(result,
                    "d['outcome'], d['command'], 'missing.wav' in d['reason'], "
                    "d['inputs'][1]['opened']"));
    // A source that is no WAVE file at all.
    WriteFile(dir_.File("noise.wav"), Bytes(100, 'x'));
    result = Run({"divide", "noise.wav", "-l", "1000", "a.wav", "b.wav", "--json"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("failed True", Query(result, "d['outcome'], 'noise.wav: ' in d['reason']"));
    // No private log file can be made: both jobs still say so in a document.
    options_.env.push_back("TMPDIR=" + dir_.File("no-such-folder"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"divide", "source.wav", "-l", "1000", "a.wav", "b.wav",
                                   "--json"},
          std::vector<std::string>{"combine", "-o", "j.wav", "source.wav", "source.wav",
                                   "--json"}}) {
        result = Run(args);
        EXPECT_EQ(1, result.status) << result.err;
        EXPECT_EQ(args[0] + " failed True",
                  Query(result, "d['command'], d['outcome'], 'TMPDIR' in d['reason']"));
    }
}

// The same member for the same thing in every document: a file is its "path", a piece and an
// output have every member (null where there is no value), a count is an integer and a
// duration a real even when it is whole.
TEST_F(CliJson, EveryPieceInputAndOutputHasEveryMemberTypedAlike) {
    Source();
    CommandResult result =
        Run({"divide", "source.wav", "-l", "2500,5000", "a.wav", "b.wav", "c.wav", "--json"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("1 float float", Query(result,
                                     "d['schema'], type(d['source']['seconds']).__name__, "
                                     "type(d['results'][1]['seconds']).__name__"));
    // The last piece takes the rest: it has its members too, with no asked end.
    EXPECT_EQ("[True, True, True] [False, False, True]",
              Query(result,
                    "[set(p) == set(d['pieces'][0]) for p in d['pieces']], "
                    "[p['length_ms'] is None and p['asked_end_frame'] is None "
                    "for p in d['pieces']]"));
    EXPECT_EQ("['a.wav', 'b.wav', 'c.wav'] True",
              Query(result,
                    "[p['path'].split('/')[-1] for p in d['pieces']], "
                    "[p['path'] for p in d['pieces']] == [r['path'] for r in d['results']]"));
    // An input that is not there has the members of one that is.
    result = Run({"combine", "-o", "j.wav", "source.wav", "gone.wav", "--json"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("True None False",
              Query(result,
                    "set(d['inputs'][0]) == set(d['inputs'][1]), d['inputs'][1]['frames'], "
                    "d['inputs'][1]['opened']"));
    ASSERT_EQ(0, Run({"combine", "-o", "j.wav", "source.wav", "source.wav", "--json"}).status);
}

// A command line refused is a document too, when the command takes --json: its reason is the
// error line's, and it has nothing else. A command that takes no --json refuses it as text.
TEST_F(CliJson, UsageErrorsAreDocuments) {
    Source();
    struct Case {
        std::vector<std::string> args;
        const char* command;  // as Python prints it
        const char* reason;
    };
    const Case cases[] = {
        {{"divide", "source.wav", "-l", "1000", "--json"},
         "divide",
         "divide needs output names or -o PATTERN"},
        {{"divide", "source.wav", "--bogus", "--json"}, "divide", "unknown option '--bogus'"},
        {{"info", "--json"}, "info", "info needs at least one file"},
        {{"repair", "a.wav", "b.wav", "--json"}, "repair", "repair takes one file"},
        {{"combine", "--json", "--floor", "lots", "a.wav"},
         "combine",
         "--floor takes a number of MiB, not 'lots'"},
        {{"--json"}, "None", "no command given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const CommandResult result = Run(c.args);
        EXPECT_EQ(2, result.status) << result.err;
        EXPECT_NE(std::string::npos, result.err.find(c.reason)) << result.err;
        EXPECT_EQ(
            std::string("usage ") + c.command + " True ['command', 'outcome', 'reason', 'schema']",
            Query(result, "d['outcome'], d['command'], d['reason'] == \"" + std::string(c.reason) +
                              "\", sorted(d)"));
    }
    const CommandResult refused = Run({"register", "--json"});
    EXPECT_EQ(2, refused.status);
    EXPECT_EQ("", refused.out);
}

// repair --json: the file, what repair would do or did, and the outcome: planned without --yes,
// done with it, failed when it refuses.
TEST_F(CliJson, RepairGivesTheFileAndItsPlan) {
    const Bytes audio = PatternAudio(size_t{1000} * 4);
    // A job killed before it wrote its sizes: the header counts nothing.
    WriteFile(
        dir_.File("streamed.wav"),
        WaveBuilder().Fmt(PcmFormat::Stereo44k()).DataClaiming(0, audio).RiffSize(36).Build());
    CommandResult result = Run({"repair", "streamed.wav", "--json"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("planned repair sizes False 4000 1000 None False",
              Query(result,
                    "d['outcome'], d['command'], d['repair']['action'], d['repair']['written'], "
                    "d['repair']['data_size'], d['repair']['frames'], d['repair']['cut_at'], "
                    "d['file']['accepted']"));
    result = Run({"repair", "streamed.wav", "--json", "--yes"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("done True float", Query(result,
                                       "d['outcome'], d['repair']['written'], "
                                       "type(d['repair']['seconds']).__name__"));
    EXPECT_EQ("", result.err);
    // Bytes behind the RIFF chunk are cut.
    Bytes stray = CanonicalWave(PcmFormat::Stereo44k(), audio);
    stray.insert(stray.end(), 10, 'x');
    WriteFile(dir_.File("stray.wav"), stray);
    result = Run({"repair", "stray.wav", "--json"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("planned cut 4044 10 None", Query(result,
                                                "d['outcome'], d['repair']['action'], "
                                                "d['repair']['cut_at'], d['repair']['cut_bytes'], "
                                                "d['repair']['riff_size']"));
    // Nothing to do, then nothing to read, then nothing there.
    result = Run({"repair", "streamed.wav", "--json"});
    EXPECT_EQ("done none None", Query(result, "d['outcome'], d['repair']['action'], d['reason']"));
    WriteFile(dir_.File("noise.wav"), Bytes(100, 'x'));
    result = Run({"repair", "noise.wav", "--json"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(
        "failed refused True",
        Query(result, "d['outcome'], d['repair']['action'], 'not repairable' in d['reason']"));
    result = Run({"repair", "gone.wav", "--json"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("failed False True", Query(result,
                                         "d['outcome'], d['file']['opened'], "
                                         "d['reason'].endswith('gone.wav: no such file')"));
}

// The schema is strict enough to catch the faults it exists for: a member under another name,
// a piece without its members, a document without its version.
TEST_F(CliJson, TheSchemaRefusesWhatItMustRefuse) {
    Source();
    const CommandResult result =
        Run({"divide", "source.wav", "-l", "2500", "a.wav", "b.wav", "--dry-run", "--json"});
    ASSERT_EQ(0, result.status) << result.err;
    ASSERT_EQ("", SchemaProblems(result.out));
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = result.out;
        const size_t at = text.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\"schema\": 1", "\"schema\": 2"},
             {"\"reason\": null", "\"cause\": null"},
             {"\"path\": \"" + dir_.File("b.wav"), "\"name\": \"" + dir_.File("b.wav")},
             {"\"length_ms\": null,", ""},
             {"\"frames\": 441000", "\"frames\": \"441000\""}}) {
        SCOPED_TRACE(from);
        EXPECT_NE("", SchemaProblems(replaced(from, to)));
    }
    EXPECT_NE("", SchemaProblems(result.out + result.out)) << "two documents";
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
