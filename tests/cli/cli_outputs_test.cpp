// Outputs opened safely. A link at an output's name, dangling or not, planted by another user or
// by the user, is refused before anything is written, even with -f. Whatever appears at an
// output's name after the job was planned (a link, a file, another job's output) stops the job
// at that output with nothing written to it; a file replaced under -f is replaced only when it
// is still the file the plan saw. A folder swapped for a link mid-job changes nothing: the
// outputs land in the folder the plan resolved.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/child_output.h"

namespace clipwerk::test {
namespace {

namespace fs = std::filesystem;

const Bytes kNotes = {'r', 'o', 'o', 't', ' ', 'n', 'o', 't', 'e', 's', '\n'};

bool IsLink(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::symlink;
}

bool Present(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A link made by `nobody`, as another user of the machine plants one.
bool PlantAsNobody(const std::string& target, const std::string& link) {
    const ChildRun run = RunChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                   "--clear-groups", "/bin/ln", "-s", target, link},
                                  true);
    return run.status == 0 && IsLink(link);
}

class CliOutputs : public Cli {
protected:
    // A folder that only root may enter, and a text file of root's.
    std::string Vault() {
        const std::string vault = dir_.File("vault");
        fs::create_directory(vault);
        ::chmod(vault.c_str(), 0700);
        return vault;
    }
    std::string Notes() {
        WriteFile(dir_.File("notes.txt"), kNotes);
        return dir_.File("notes.txt");
    }
    // Waits until `path` holds audio, then freezes the command.
    static bool FreezeOnceWritten(int pid, const std::string& path) {
        return WaitFor([&] { return FileExists(path) && FileSize(path) > 44; }) && Freeze(pid);
    }
    static void Resume(int pid) { ASSERT_EQ(0, ::kill(pid, SIGCONT)); }
};

struct LinkCase {
    const char* name;
    bool byNobody;  // planted by another user
    enum Target { kIntoVault, kToNotes, kToDevice } target;
};

void PrintTo(const LinkCase& value, std::ostream* out) { *out << value.name; }

class CliLinkAtOutput : public CliOutputs, public ::testing::WithParamInterface<LinkCase> {};

// The command does not follow a link at an output's name: it stands there, and since the job
// writes through no link, -f does not help either. Nothing is made, nothing behind the link is
// touched.
TEST_P(CliLinkAtOutput, IsRefusedEvenWithForce) {
    const LinkCase& param = GetParam();
    Source("talk.wav");
    const std::string link = dir_.File("part-2.wav");
    const std::string target = param.target == LinkCase::kIntoVault ? Vault() + "/stolen.wav"
                               : param.target == LinkCase::kToNotes ? Notes()
                                                                    : "/dev/null";
    if (param.byNobody) {
        ASSERT_TRUE(PlantAsNobody(target, link));
    } else {
        fs::create_symlink(target, link);
    }
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "with -f" : "without -f");
        std::vector<std::string> args = {"divide", "talk.wav", "--parts", "2", "-o", "part-%d.wav"};
        if (force) {
            args.push_back("-f");
        }
        const CommandResult result = Run(args);
        EXPECT_EQ(1, result.status) << result.err;
        EXPECT_EQ("clipwerk: " + link +
                      ": it is a symbolic link; no job writes through one, even with -f "
                      "(--force): give another name, or remove the link\n",
                  result.err);
        EXPECT_TRUE(IsLink(link));
        EXPECT_FALSE(Present(dir_.File("part-1.wav")));
        if (param.target == LinkCase::kIntoVault) {
            EXPECT_TRUE(fs::is_empty(dir_.File("vault"))) << "a file was made in the 0700 folder";
        } else if (param.target == LinkCase::kToNotes) {
            EXPECT_EQ(kNotes, ReadFile(target));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, CliLinkAtOutput,
    ::testing::Values(LinkCase{"DanglingIntoARootOnlyFolderByNobody", true, LinkCase::kIntoVault},
                      LinkCase{"ToARootFileByNobody", true, LinkCase::kToNotes},
                      LinkCase{"ToADevice", false, LinkCase::kToDevice}),
    [](const auto& info) { return std::string(info.param.name); });

struct RaceCase {
    const char* name;
    bool existed;     // p-4.wav is a file of the user's when the job is planned (and -f given)
    bool plantsLink;  // p-4.wav becomes a link to root's notes; otherwise the notes file itself
    const char* words;
};

void PrintTo(const RaceCase& value, std::ostream* out) { *out << value.name; }

class CliOutputRace : public CliOutputs, public ::testing::WithParamInterface<RaceCase> {};

constexpr const char* kAppeared =
    ": it appeared after the job was planned; nothing was written to it";
constexpr const char* kReplaced =
    ": another file took its place after the job was planned; nothing was written to it";

// Once p-1.wav holds audio the divide is frozen, and p-4.wav, which it has not reached yet,
// becomes a link to root's notes, or the notes themselves are moved to its name. The job goes
// on, fails at p-4.wav naming it, and the notes keep every byte; the pieces before are whole.
TEST_P(CliOutputRace, WhatAppearsAtANameAfterThePlanIsNotWritten) {
    const RaceCase& param = GetParam();
    Source("talk.wav", 240);
    const std::string notes = Notes();
    const std::string last = dir_.File("p-4.wav");
    if (param.existed) {
        WriteFile(last, Bytes{'o', 'l', 'd'});
    }
    std::vector<std::string> args = {"divide", "talk.wav", "--parts",      "4",
                                     "-o",     "p-%d.wav", "--no-progress"};
    if (param.existed) {
        args.push_back("-f");
    }
    const int pid = StartCommand(args, options_);
    ASSERT_TRUE(FreezeOnceWritten(pid, dir_.File("p-1.wav")));
    const bool untouched = param.existed ? ReadFile(last) == Bytes{'o', 'l', 'd'} : !Present(last);
    std::error_code ignored;
    fs::remove(last, ignored);
    if (param.plantsLink) {
        fs::create_symlink(notes, last);
    } else {
        fs::rename(notes, last);
    }
    Resume(pid);
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(untouched) << "the divide had reached p-4.wav before it was frozen";
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("clipwerk: " + last + param.words)) << result.err;
    EXPECT_EQ(kNotes, ReadFile(param.plantsLink ? notes : last));
    EXPECT_EQ(param.plantsLink, IsLink(last));
    for (int i = 0; i < 3; ++i) {
        ExpectPiece(dir_.File("p-" + std::to_string(i + 1) + ".wav"), uint64_t(i) * 60 * kRate,
                    60 * kRate);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Races, CliOutputRace,
    ::testing::Values(RaceCase{"LinkWhereNothingWas", false, true, kAppeared},
                      RaceCase{"FileWhereNothingWas", false, false, kAppeared},
                      RaceCase{"LinkOverAFileToReplace", true, true, kReplaced},
                      RaceCase{"FileOverAFileToReplace", true, false, kReplaced}),
    [](const auto& info) { return std::string(info.param.name); });

// Two divides name one new output, neither with -f. B plans tail.wav while nothing is there and
// is frozen in its first piece; A divides in place into tail.wav and ends. B goes on and fails
// at tail.wav, which keeps A's seven seconds, as sox and Python's wave module read them.
TEST_F(CliOutputs, TwoJobsNamingOneNewOutputLoseNoAudio) {
    const PcmFormat format = PcmFormat::Stereo44k();
    WriteFile(dir_.File("b.wav"), CanonicalWave(format, PatternAudio(size_t{kRate} * 4 * 600, 9)));
    Source("a.wav");
    const std::string tail = dir_.File("tail.wav");
    const int b = StartCommand(
        {"divide", "b.wav", "-l", "9:50", "b-1.wav", "tail.wav", "--no-progress"}, options_);
    ASSERT_TRUE(FreezeOnceWritten(b, dir_.File("b-1.wav")));
    const bool planned = !Present(tail);
    CommandOptions other = options_;
    other.workDir = dir_.File("a");
    fs::create_directory(other.workDir);
    const CommandResult a = RunCommand(
        {"divide", dir_.File("a.wav"), "-l", "3000", dir_.File("a.wav"), tail, "--no-progress"},
        other);
    Resume(b);
    const CommandResult second = FinishCommand(b, options_);
    ASSERT_TRUE(planned) << "B had reached tail.wav before it was frozen";
    ASSERT_EQ(0, a.status) << a.err;
    EXPECT_EQ(1, second.status) << second.err;
    EXPECT_NE(std::string::npos, second.err.find("clipwerk: " + tail + kAppeared)) << second.err;
    ExpectPiece(tail, 3 * kRate, 7 * kRate);
    ExpectPiece(dir_.File("a.wav"), 0, 3 * kRate);
}

// The outputs' folder is resolved when the job is planned: swapped for a link into root's
// vault while the job runs, it changes nothing. Every piece lands in the folder the plan saw,
// now under its new name, and nothing is made in the vault.
TEST_F(CliOutputs, AFolderSwappedForALinkMidJobChangesNothing) {
    Source("talk.wav", 240);
    fs::create_directory(dir_.File("sub"));
    const std::string vault = Vault();
    const int pid = StartCommand(
        {"divide", "talk.wav", "--parts", "4", "-o", "sub/p-%d.wav", "--no-progress"}, options_);
    ASSERT_TRUE(FreezeOnceWritten(pid, dir_.File("sub/p-1.wav")));
    const bool early = !Present(dir_.File("sub/p-4.wav"));
    fs::rename(dir_.File("sub"), dir_.File("moved"));
    fs::create_symlink(vault, dir_.File("sub"));
    Resume(pid);
    const CommandResult result = FinishCommand(pid, options_);
    ASSERT_TRUE(early) << "the divide had reached p-4.wav before it was frozen";
    EXPECT_TRUE(fs::is_empty(vault)) << result.err;
    for (int i = 0; i < 4; ++i) {
        ExpectPiece(dir_.File("moved/p-" + std::to_string(i + 1) + ".wav"),
                    uint64_t(i) * 60 * kRate, 60 * kRate);
    }
}

}  // namespace
}  // namespace clipwerk::test
