// How the command names the files it speaks of. On a folder where letter case counts, an output
// that differs from a later input in case only is a file of its own, and the combine makes it.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

TEST_F(Cli, AnOutputInOtherCaseIsAnotherFileWhereCaseCounts) {
    Source("s.wav", 2);
    const Bytes first = audio_;
    const std::string later = Source("x.wav", 3);
    const Bytes before = ReadFile(later);
    ASSERT_FALSE(FileExists(dir_.File("X.wav"))) << "the test's folder folds case";
    const CommandResult result = Run({"combine", "-o", "X.wav", "s.wav", "x.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(dir_.File("X.wav") + ": 2 files combined, 5.000 s\n", result.out);
    EXPECT_EQ(before, ReadFile(later));
    Bytes both = first;
    both.insert(both.end(), audio_.begin(), audio_.end());
    audio_ = both;
    ExpectPiece(dir_.File("X.wav"), 0, 5 * kRate);
}

}  // namespace
}  // namespace clipwerk::test
