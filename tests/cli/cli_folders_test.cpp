// The folders that outputs need. One that a name or a pattern asks for is made before the job
// starts, and the command says so; an output whose folder cannot be made or written into refuses
// the job before its first byte, so no piece ahead of it is left behind; --dry-run shows what it
// would make and gives the same refusal, and makes nothing.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clipwerk::test {
namespace {

namespace fs = std::filesystem;

bool Present(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

class CliFolders : public Cli {};

TEST_F(CliFolders, FoldersANameOrAPatternNeedsAreMadeAndSaid) {
    Source("source.wav", 3);
    CommandResult result =
        Run({"divide", "source.wav", "-l", "1000,1000", "a.wav", "b.wav", "nodir/deeper/c.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("made folder " + dir_.File("nodir") + "\n"))
        << result.out;
    EXPECT_NE(std::string::npos, result.out.find("made folder " + dir_.File("nodir/deeper") + "\n"))
        << result.out;
    ExpectPiece(dir_.File("a.wav"), 0, kRate);
    ExpectPiece(dir_.File("nodir/deeper/c.wav"), 2 * kRate, kRate);

    result = Run({"divide", "source.wav", "--every", "1s", "-o", "parts/p%d.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("made folder " + dir_.File("parts") + "\n"));
    ExpectPiece(dir_.File("parts/p3.wav"), 2 * kRate, kRate);

    result = Run({"combine", "-o", "joined/all.wav", "a.wav", "b.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("made folder " + dir_.File("joined") + "\n"));
    ExpectPiece(dir_.File("joined/all.wav"), 0, 2 * kRate);
}

TEST_F(CliFolders, ADryRunSaysWhatItWouldMakeAndMakesNothing) {
    Source("source.wav", 3);
    const CommandResult result = Run(
        {"divide", "source.wav", "-l", "1000,1000", "a.wav", "b.wav", "nodir/c.wav", "--dry-run"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("would make folder " + dir_.File("nodir") + "\n"))
        << result.out;
    EXPECT_FALSE(Present(dir_.File("nodir")));
    EXPECT_FALSE(Present(dir_.File("a.wav")));
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> outputs;
    std::string message;  // %D stands for the test's folder
};

void PrintTo(const RefusedCase& value, std::ostream* out) { *out << value.name; }

class CliFolderRefusals : public Cli, public ::testing::WithParamInterface<RefusedCase> {
protected:
    void SetUp() override {
        Source("source.wav", 3);
        WriteFile(dir_.File("afile"), Bytes{'x'});
        fs::create_directory(dir_.File("locked"));
        ::chmod(dir_.File("locked").c_str(), 0555);
        ::chmod(dir_.File("source.wav").c_str(), 0644);
        options_.asNobody = true;  // root may write anywhere
    }
};

// The refused output is the last: before, the pieces ahead of it were written and left.
TEST_P(CliFolderRefusals, RefusedBeforeTheFirstByteAndAlikeInADryRun) {
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "--dry-run" : "run");
        std::vector<std::string> args = {"divide",    "source.wav", "-l",
                                         "1000,1000", "a.wav",      "b.wav"};
        args.insert(args.end(), GetParam().outputs.begin(), GetParam().outputs.end());
        if (dryRun) {
            args.push_back("--dry-run");
        }
        const CommandResult result = Run(args);
        EXPECT_EQ(1, result.status);
        std::string message = GetParam().message;
        for (size_t at = message.find("%D"); at != std::string::npos; at = message.find("%D")) {
            message.replace(at, 2, dir_.path());
        }
        EXPECT_EQ("clipwerk: " + message + "\n", result.err);
        EXPECT_FALSE(Present(dir_.File("a.wav")));
        EXPECT_FALSE(Present(dir_.File("b.wav")));
        EXPECT_FALSE(Present(dir_.File("locked/new")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CliFolderRefusals,
    ::testing::Values(
        RefusedCase{"UnderAFile",
                    {"afile/c.wav"},
                    "%D/afile/c.wav: cannot create it: %D/afile is not a folder"},
        RefusedCase{"InALockedFolder",
                    {"locked/c.wav"},
                    "%D/locked/c.wav: cannot create it: permission denied"},
        RefusedCase{
            "FolderToMakeInALockedFolder",
            {"locked/new/c.wav"},
            "%D/locked/new/c.wav: cannot make its folder %D/locked/new: permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
