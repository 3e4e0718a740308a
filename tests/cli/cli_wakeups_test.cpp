// The command's main thread sleeps while a job runs: it wakes for the job's messages (one a
// piece), its end, a stop and the progress tick (ten a second), never to poll. Counted through
// the command's own trace of its wake-ups.
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

class CliWakeups : public Cli {
protected:
    unsigned long TracedWakeups(const std::string& trace) {
        std::ifstream in(trace);
        std::string word;
        unsigned long count = 0;
        EXPECT_TRUE(in >> word >> count) << "no trace in " << trace;
        EXPECT_EQ("wakeups", word);
        return count;
    }
};

struct Shape {
    const char* name;
    std::vector<std::string> args;  // after the source
    unsigned long messages;         // the job posts, at most
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

class CliWakeupsPerPiece : public CliWakeups, public ::testing::WithParamInterface<Shape> {};

TEST_P(CliWakeupsPerPiece, AtMostOnceAMessageBesidesTheTicks) {
    const Shape& shape = GetParam();
    for (const char* name : {"a.wav", "b.wav", "long.wav"}) {
        Source(name, 60);
    }
    const std::string trace = dir_.File("wakeups.txt");
    options_.env.push_back("CLIPWERK_TRACE_WAKEUPS=" + trace);
    std::vector<std::string> args = {shape.args[0], "-q", "--no-progress", "long.wav"};
    args.insert(args.end(), shape.args.begin() + 1, shape.args.end());
    const auto start = std::chrono::steady_clock::now();
    const CommandResult result = Run(args);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(0, result.status) << result.err;
    // Ticks come every 100 ms of the job: the bound grows with the time it took, so that a
    // slow machine never fails it; a back-off that polls wakes several times a piece.
    const auto ticks = static_cast<unsigned long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100 + 1);
    const unsigned long wakeups = TracedWakeups(trace);
    EXPECT_LE(wakeups, shape.messages + ticks + 2) << ticks << " ticks at most";
}

INSTANTIATE_TEST_SUITE_P(Jobs, CliWakeupsPerPiece,
                         ::testing::Values(Shape{"DivideIntoManyPieces",
                                                 {"divide", "--parts", "400", "-o", "p%03d.wav"},
                                                 400},
                                           Shape{"CombineOfThree",
                                                 {"combine", "-o", "joined.wav", "long.wav",
                                                  "long.wav", "long.wav"},
                                                 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
