// Two clipwerk commands started as separate processes at nearly one instant, racing on one file:
// an in-place divide against an in-place combine of its source, two divides into one output, two
// in-place combines onto one target, and two in-place divides of one source. Linux has no share
// modes between processes, so the commands themselves must keep each other off the files they
// write. Each race runs many times, the follower started a different short time after the
// leader (either command leading), and after every run the files must be what one of the
// possible orders leaves: every command that exited 0 did exactly what it promises, every
// one that failed left the files it would have changed as they were, and no file mixes two
// sources or holds zeros that were never audio. Our own bytes and Python's wave module judge it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/audio_origin.h"
#include "tests/support/command_pair.h"
#include "tests/support/python_wave_many.h"
#include "tests/support/read_whole.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameBytes = 4;  // 16-bit stereo
constexpr uint32_t kToEnd = UINT32_MAX;
// Under a sanitizer every command costs many times as long, so each race runs fewer times.
constexpr bool kSanitized = sizeof(CLIPWERK_SANITIZE_FLAGS) > 1;
constexpr int kDefaultRuns = kSanitized ? 20 : 50;
// How long after the leader the follower of the k-th pair of runs starts. The steps that collide
// are the same in both commands, and the follower's own start-up takes as long as the leader's,
// so it meets the leader's first steps when it starts at once and later ones when it starts
// later. The golden ratio's steps spread the delays over the leader's time alone, cubed so that
// more than half of them fall in its first fifth, where the narrowest windows are.
double Delay(int k, double leaderAlone) {
    const double share = std::fmod(0.6180339887 * k, 1.0);
    return share * share * share * leaderAlone;
}

constexpr int kToldInFull = 5;

// CLIPWERK_RACE_RUNS, when set, runs each race that many times, for a longer hunt.
int Runs() {
    const char* text = std::getenv("CLIPWERK_RACE_RUNS");
    const int runs = text != nullptr ? std::atoi(text) : 0;
    return runs > 0 ? runs : kDefaultRuns;
}

struct SourceFile {
    const char* name;
    uint32_t seconds;
    uint32_t seed;
};

// Milliseconds [fromMs, toMs) of a source's original audio.
struct Stretch {
    std::string source;
    uint32_t fromMs = 0;
    uint32_t toMs = kToEnd;
};

// A file after a run: missing, or these stretches behind a canonical header.
struct Content {
    bool exists = true;
    std::vector<Stretch> stretches;
};
const Content kMissing{false, {}};

constexpr long kHeaderBytes = 44;  // the canonical header of every file here

// Every file a race may touch as it is after a run: nothing for a missing one.
using Snapshot = std::map<std::string, std::optional<Bytes>>;

void SetU32(Bytes& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// What the two commands may leave together. A source not named holds its original audio, an
// output not named is missing.
struct Outcome {
    const char* story;
    bool firstDone;
    bool secondDone;
    std::vector<std::pair<std::string, Content>> files;
};

struct RaceCase {
    const char* name;
    std::vector<SourceFile> sources;
    std::vector<std::string> outputs;
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::vector<Outcome> outcomes;
};

void PrintTo(const RaceCase& value, std::ostream* out) { *out << value.name; }

const RaceCase kRaces[] = {
    {.name = "InPlaceDivideAgainstCombineOntoItsSource",
     .sources = {{"A.wav", 30, 1}, {"X.wav", 20, 2}},
     .outputs = {"tail.wav"},
     .first = {"divide", "A.wav", "-l", "1000", "A.wav", "tail.wav"},
     .second = {"combine", "-o", "A.wav", "A.wav", "X.wav"},
     .outcomes = {{"divide, then combine",
                   true,
                   true,
                   {{"A.wav", {true, {{"A.wav", 0, 1000}, {"X.wav"}}}},
                    {"tail.wav", {true, {{"A.wav", 1000}}}}}},
                  {"combine, then divide",
                   true,
                   true,
                   {{"A.wav", {true, {{"A.wav", 0, 1000}}}},
                    {"tail.wav", {true, {{"A.wav", 1000}, {"X.wav"}}}}}},
                  {"divide only",
                   true,
                   false,
                   {{"A.wav", {true, {{"A.wav", 0, 1000}}}},
                    {"tail.wav", {true, {{"A.wav", 1000}}}}}},
                  {"combine only", false, true, {{"A.wav", {true, {{"A.wav"}, {"X.wav"}}}}}},
                  {"neither", false, false, {}}}},
    {.name = "TwoDividesIntoOneOutput",
     .sources = {{"S1.wav", 30, 3}, {"S2.wav", 25, 4}},
     .outputs = {"out.wav"},
     .first = {"divide", "S1.wav", "-l", "1000", "S1.wav", "out.wav"},
     .second = {"divide", "S2.wav", "-l", "1000", "S2.wav", "out.wav"},
     // Run one after the other, the later divide replaces the output that the earlier made.
     .outcomes =
         {{"one after the other, the second's piece last",
           true,
           true,
           {{"S1.wav", {true, {{"S1.wav", 0, 1000}}}},
            {"S2.wav", {true, {{"S2.wav", 0, 1000}}}},
            {"out.wav", {true, {{"S2.wav", 1000}}}}}},
          {"one after the other, the first's piece last",
           true,
           true,
           {{"S1.wav", {true, {{"S1.wav", 0, 1000}}}},
            {"S2.wav", {true, {{"S2.wav", 0, 1000}}}},
            {"out.wav", {true, {{"S1.wav", 1000}}}}}},
          {"first only",
           true,
           false,
           {{"S1.wav", {true, {{"S1.wav", 0, 1000}}}}, {"out.wav", {true, {{"S1.wav", 1000}}}}}},
          {"second only",
           false,
           true,
           {{"S2.wav", {true, {{"S2.wav", 0, 1000}}}}, {"out.wav", {true, {{"S2.wav", 1000}}}}}},
          {"neither", false, false, {}}}},
    {.name = "TwoInPlaceCombinesOntoOneTarget",
     .sources = {{"T.wav", 10, 5}, {"X.wav", 30, 6}, {"Y.wav", 25, 7}},
     .outputs = {},
     .first = {"combine", "-o", "T.wav", "T.wav", "X.wav"},
     .second = {"combine", "-o", "T.wav", "T.wav", "Y.wav"},
     .outcomes = {{"first, then second",
                   true,
                   true,
                   {{"T.wav", {true, {{"T.wav"}, {"X.wav"}, {"Y.wav"}}}}}},
                  {"second, then first",
                   true,
                   true,
                   {{"T.wav", {true, {{"T.wav"}, {"Y.wav"}, {"X.wav"}}}}}},
                  {"first only", true, false, {{"T.wav", {true, {{"T.wav"}, {"X.wav"}}}}}},
                  {"second only", false, true, {{"T.wav", {true, {{"T.wav"}, {"Y.wav"}}}}}},
                  {"neither", false, false, {}}}},
    {.name = "TwoInPlaceDividesOfOneSource",
     .sources = {{"S.wav", 30, 8}},
     .outputs = {"a.wav", "b.wav"},
     .first = {"divide", "S.wav", "-l", "1000", "S.wav", "a.wav"},
     .second = {"divide", "S.wav", "-l", "2000", "S.wav", "b.wav"},
     // The first one first leaves a source too short for the second's first piece.
     .outcomes = {{"second, then first",
                   true,
                   true,
                   {{"S.wav", {true, {{"S.wav", 0, 1000}}}},
                    {"a.wav", {true, {{"S.wav", 1000, 2000}}}},
                    {"b.wav", {true, {{"S.wav", 2000}}}}}},
                  {"first only",
                   true,
                   false,
                   {{"S.wav", {true, {{"S.wav", 0, 1000}}}}, {"a.wav", {true, {{"S.wav", 1000}}}}}},
                  {"second only",
                   false,
                   true,
                   {{"S.wav", {true, {{"S.wav", 0, 2000}}}}, {"b.wav", {true, {{"S.wav", 2000}}}}}},
                  {"neither", false, false, {}}}},
};

// How one run of the two commands ended.
struct RunEnd {
    CommandResult first;
    CommandResult second;
};

class Race : public ::testing::TestWithParam<RaceCase> {
protected:
    Race() : origins_(kFrameBytes, kRate) {
        for (const char* who : {"first", "second"}) {
            std::filesystem::create_directory(dir_.File(who));
        }
        first_.workDir = dir_.File("first");
        second_.workDir = dir_.File("second");
        // A registry of the test's own, so that no run reads or writes the user's.
        WriteFile(dir_.File("user.reg"), Bytes{'\n'});
        first_.env = second_.env = {"CLIPWERK_REGISTRY=" + dir_.File("user.reg")};
        for (const SourceFile& source : GetParam().sources) {
            Bytes& audio = audio_[source.name];
            audio = PatternAudio(size_t{kRate} * kFrameBytes * source.seconds, source.seed);
            original_[source.name] = CanonicalWave(PcmFormat::Stereo44k(), audio);
            origins_.Add(source.name, &audio);
        }
    }

    // Every file the race may touch: its sources, then its outputs.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const SourceFile& source : GetParam().sources) {
            names.emplace_back(source.name);
        }
        names.insert(names.end(), GetParam().outputs.begin(), GetParam().outputs.end());
        return names;
    }

    // The sources as they were planned, no output.
    void Lay() const {
        for (const auto& [name, bytes] : original_) {
            WriteFile(dir_.File(name), bytes);
        }
        for (const std::string& output : GetParam().outputs) {
            std::filesystem::remove(dir_.File(output));
        }
    }

    // The command's words with every file named by its full path.
    std::vector<std::string> Args(const std::vector<std::string>& words) const {
        const std::vector<std::string> files = Files();
        std::vector<std::string> args;
        for (const std::string& word : words) {
            const bool file = std::find(files.begin(), files.end(), word) != files.end();
            args.push_back(file ? dir_.File(word) : word);
        }
        args.insert(args.end(), {"-q", "--no-progress"});
        return args;
    }

    // One command alone on fresh files: how long it takes, and that it leaves what it promises.
    double Solo(bool second) {
        Lay();
        const auto start = std::chrono::steady_clock::now();
        const CommandResult result = RunCommand(Args(second ? GetParam().second : GetParam().first),
                                                second ? second_ : first_);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(0, result.status) << result.err;
        std::string why;
        EXPECT_NE(nullptr, Judge(!second, second, &why)) << why;
        return seconds;
    }

    // Starts both commands at one instant, the follower `delay` after the leader, and waits
    // for both.
    RunEnd RaceOnce(bool secondLeads, double delay) const {
        Lay();
        const PairPids pids = StartPair(CLIPWERK_CLI, Args(GetParam().first), first_,
                                        Args(GetParam().second), second_, secondLeads,
                                        std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::duration<double>(delay)));
        RunEnd end;
        if (pids.first > 0) {
            end.first = FinishCommand(pids.first, first_);
        }
        if (pids.second > 0) {
            end.second = FinishCommand(pids.second, second_);
        }
        return end;
    }

    // Where a point of a stretch lies in its source's audio, in bytes.
    uint64_t Offset(const Stretch& stretch, uint32_t ms) const {
        const uint64_t size = audio_.at(stretch.source).size();
        return ms == kToEnd ? size : std::min(size, uint64_t{ms} * kRate / 1000 * kFrameBytes);
    }

    // Every file the race may touch as it is now; nothing for a missing one.
    Snapshot Take() const {
        Snapshot files;
        for (const std::string& name : Files()) {
            files[name] = FileExists(dir_.File(name)) ? std::optional(ReadWhole(dir_.File(name)))
                                                      : std::nullopt;
        }
        return files;
    }

    // The file's bytes are exactly a canonical header followed by the stretches.
    bool Holds(const std::optional<Bytes>& file, const Content& content) const {
        if (!file || !content.exists) {
            return file.has_value() == content.exists;
        }
        uint64_t total = 0;
        for (const Stretch& stretch : content.stretches) {
            total += Offset(stretch, stretch.toMs) - Offset(stretch, stretch.fromMs);
        }
        Bytes header = CanonicalWave(PcmFormat::Stereo44k(), {});
        SetU32(header, 4, static_cast<uint32_t>(total + header.size() - 8));
        SetU32(header, header.size() - 4, static_cast<uint32_t>(total));
        if (file->size() != header.size() + total ||
            !std::equal(header.begin(), header.end(), file->begin())) {
            return false;
        }
        auto at = file->begin() + static_cast<long>(header.size());
        for (const Stretch& stretch : content.stretches) {
            const Bytes& audio = audio_.at(stretch.source);
            const auto from = audio.begin() + static_cast<long>(Offset(stretch, stretch.fromMs));
            const auto to = audio.begin() + static_cast<long>(Offset(stretch, stretch.toMs));
            if (!std::equal(from, to, at)) {
                return false;
            }
            at += to - from;
        }
        return true;
    }

    // What a file is expected to hold in an outcome that does not name it.
    Content Unnamed(const std::string& name) const {
        return audio_.count(name) != 0 ? Content{true, {{name}}} : kMissing;
    }

    bool Matches(const Outcome& outcome, const Snapshot& files) const {
        for (const auto& [name, file] : files) {
            const auto named = std::find_if(outcome.files.begin(), outcome.files.end(),
                                            [&](const auto& entry) { return entry.first == name; });
            if (!Holds(file, named != outcome.files.end() ? named->second : Unnamed(name))) {
                return false;
            }
        }
        return true;
    }

    // The outcome that the files show, given which commands exited 0; null, with *why telling
    // what each file holds, when they show none, or when Python's wave reads a file otherwise.
    const Outcome* Judge(bool firstDone, bool secondDone, std::string* why) const {
        const Snapshot files = Take();
        for (const Outcome& outcome : GetParam().outcomes) {
            if (outcome.firstDone == firstDone && outcome.secondDone == secondDone &&
                Matches(outcome, files)) {
                *why = PythonDisagrees(files);
                return why->empty() ? &outcome : nullptr;
            }
        }
        *why = std::string("the first command ") + (firstDone ? "exited 0" : "failed") +
               ", the second " + (secondDone ? "exited 0" : "failed") +
               "; the files hold:" + Description(files);
        return nullptr;
    }

    std::string Description(const Snapshot& files) const {
        std::string text;
        for (const auto& [name, file] : files) {
            text += "\n  " + name + ": ";
            if (!file) {
                text += "missing";
                continue;
            }
            const IndependentRead read = ReadIndependently(dir_.File(name));
            if (!read.ok) {
                text += "Python's wave rejects it (" + read.error + "), " +
                        std::to_string(file->size()) + " bytes";
                continue;
            }
            text += origins_.Describe(read.audio);
            // Bytes behind the audio that the header counts are no reader's audio, but were
            // meant to be somebody's.
            const size_t counted = kHeaderBytes + read.audio.size();
            if (file->size() > counted) {
                text += "; behind what its header counts: " +
                        origins_.Describe(
                            Bytes(file->begin() + static_cast<long>(counted), file->end()));
            }
        }
        return text;
    }

    // Empty when Python's wave module reads every file as our own bytes say it is.
    std::string PythonDisagrees(const Snapshot& files) const {
        std::vector<std::string> paths;
        std::vector<const Bytes*> bytes;
        for (const auto& [name, file] : files) {
            if (file) {
                paths.push_back(dir_.File(name));
                bytes.push_back(&*file);
            }
        }
        const std::vector<IndependentRead> reads = ReadManyWithPython(
            paths, std::string(CLIPWERK_SOURCE_DIR) + "/tests/tools/wavread_many.py");
        for (size_t i = 0; i < paths.size(); ++i) {
            const IndependentRead& read = reads[i];
            const Bytes& file = *bytes[i];
            if (!read.ok || read.channels != 2 || read.sampleWidth != 2 ||
                read.rate != int(kRate) || read.audio.size() + kHeaderBytes != file.size() ||
                !std::equal(read.audio.begin(), read.audio.end(), file.begin() + kHeaderBytes)) {
                return paths[i] + ": Python's wave reads it otherwise (" + read.error + ")";
            }
        }
        return {};
    }

    // The first line of a failed command's words, without the test's folder.
    std::string Reason(const std::string& err) const {
        std::string line = err.substr(0, err.find('\n'));
        for (size_t at; (at = line.find(dir_.path() + "/")) != std::string::npos;) {
            line.erase(at, dir_.path().size() + 1);
        }
        return line;
    }

    TempDir dir_;
    CommandOptions first_;
    CommandOptions second_;
    std::map<std::string, Bytes> audio_;
    std::map<std::string, Bytes> original_;
    AudioOrigins origins_;
};

// A command ends done (0) or failed (1); any other status is a fault of its own.
bool Done(const CommandResult& result, const char* which) {
    EXPECT_TRUE(result.status == 0 || result.status == 1)
        << "the " << which << " command exited " << result.status << ": " << result.err;
    return result.status == 0;
}

TEST_P(Race, NoAudioIsLostWhateverTheInterleaving) {
    const double firstAlone = Solo(false);
    const double secondAlone = Solo(true);
    ASSERT_FALSE(HasFailure()) << "a command alone does not do what it promises";
    const int runs = Runs();
    std::map<std::string, int> seen;
    std::set<std::string> reasons;
    int unexplained = 0;
    for (int k = 0; k < runs; ++k) {
        const bool secondLeads = k % 2 == 1;
        const double delay = Delay(k / 2, secondLeads ? secondAlone : firstAlone);
        const RunEnd end = RaceOnce(secondLeads, delay);
        const bool firstDone = Done(end.first, "first");
        const bool secondDone = Done(end.second, "second");
        for (const CommandResult* failed : {&end.first, &end.second}) {
            if (failed->status != 0) {
                reasons.insert(Reason(failed->err));
            }
        }
        std::string why;
        const Outcome* outcome = Judge(firstDone, secondDone, &why);
        // The first few are told in full; past them a count says how often.
        if (outcome == nullptr && ++unexplained <= kToldInFull) {
            ADD_FAILURE() << "run " << k << " (" << (secondLeads ? "second" : "first")
                          << " started first, the other " << delay * 1000 << " ms later): " << why
                          << "\n  first said: " << Reason(end.first.err)
                          << "\n  second said: " << Reason(end.second.err);
        }
        ++seen[outcome != nullptr ? outcome->story : "no order explains the files"];
    }
    std::printf("%s: %d runs (alone %.1f and %.1f ms):", GetParam().name, runs, firstAlone * 1000,
                secondAlone * 1000);
    for (const auto& [story, count] : seen) {
        std::printf(" %s %d;", story.c_str(), count);
    }
    std::printf("\n");
    for (const std::string& reason : reasons) {
        std::printf("  a failed command said: %s\n", reason.c_str());
    }
    EXPECT_EQ(0, unexplained) << "runs whose files no order of the two commands explains";
}

INSTANTIATE_TEST_SUITE_P(Cli, Race, ::testing::ValuesIn(kRaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
