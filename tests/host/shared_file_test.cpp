// CQuorlinSharedFile: the full path made by the text alone, the limits of a path, the free space
// of a directory's volume, and the log lines of every failure.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>

#include "host/shared_file.h"
#include "platform/last_error.h"
#include "platform/volume.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using host::CQuorlinSharedFile;

// Runs a case from inside a fresh folder, so that relative names have a known base.
class SharedFile : public ::testing::Test {
protected:
    // Relative names are joined to the process's current directory, so the expected paths are
    // built on cwd_, which is read after the change. previous_ has to be read before chdir, or
    // TearDown would have nowhere to return to.
    void SetUp() override {
        previous_ = platform::CurrentDirectory();
        ASSERT_EQ(0, ::chdir(dir_.path().c_str()));
        cwd_ = platform::CurrentDirectory();
        ASSERT_FALSE(cwd_.empty());
    }
    // The hook and the current directory both belong to the process, not to the fixture. Hooks set
    // by the cases capture locals by reference, so one left behind would be called with dangling
    // references. GoogleTest runs this even after a failed ASSERT in a case, and before dir_ is
    // destroyed, so the process has left the folder by then.
    void TearDown() override {
        platform::SetVolumeSpaceHook(nullptr);
        ASSERT_EQ(0, ::chdir(previous_.c_str()));
    }

    TempDir dir_;
    // Built from dir_, so it must stay declared behind it; members are constructed in this order
    // and destroyed in reverse.
    LogCapture log_{dir_};
    std::string previous_;
    std::string cwd_;
    CQuorlinSharedFile file_;
};

TEST_F(SharedFile, FullPathIsMadeLexicallyAgainstTheCurrentDirectory) {
    const std::string parent = cwd_.substr(0, cwd_.rfind('/'));
    // No folder named here has to exist, since the result comes from the text alone. A trailing
    // slash is kept, runs of slashes shrink to one, and ".." at the root stays at the root. In
    // "/a//b/./c/../d/" the empty and "." parts vanish and ".." removes "c", which leaves
    // "/a/b/d/". "a/.." ends without a slash, so it gives cwd_ bare, while "../" keeps its slash.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"out/a.wav", cwd_ + "/out/a.wav"},
        {"out/", cwd_ + "/out/"},
        {"./out/./", cwd_ + "/out/"},
        {"a/b/../c", cwd_ + "/a/c"},
        {"a/..", cwd_},
        {"../", parent + "/"},
        {"missing//deeper///x", cwd_ + "/missing/deeper/x"},
        {"/a//b/./c/../d/", "/a/b/d/"},
        {"//", "/"},
        {"/../../x", "/x"},
        {"/", "/"},
    };
    for (const auto& [path, expected] : cases) {
        std::string full = "untouched";
        EXPECT_EQ(0, file_.GetFullPathName(path, &full)) << path;
        EXPECT_EQ(expected, full) << path;
    }
    EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(SharedFile, TooLongPathFailsWithItsMessage) {
    std::string full = "untouched";
    // One slash and PATH_MAX - 2 letters make PATH_MAX - 1 characters, the longest path that still
    // leaves room for a terminator within PATH_MAX. One more letter below crosses the limit.
    const std::string longest = "/" + std::string(PATH_MAX - 2, 'a');
    EXPECT_EQ(0, file_.GetFullPathName(longest, &full));
    EXPECT_EQ(longest, full);

    full = "untouched";
    EXPECT_EQ(-1, file_.GetFullPathName(longest + "b", &full));
    EXPECT_EQ("untouched", full);
    // Exactly one line is expected for the two calls, which also shows that the longest accepted
    // path logged nothing.
    EXPECT_EQ(std::vector<std::string>{"invalid input file path: too long path"}, log_.Lines());
}

TEST_F(SharedFile, FullPathThatOutgrowsTheLimitFails) {
    // At PATH_MAX - 2 characters the input passes the length check on its own. Joined to the
    // current directory and a slash it no longer fits, so the failure comes from the second check,
    // on the full path.
    const std::string relative(PATH_MAX - 2, 'r');
    std::string full = "untouched";
    EXPECT_EQ(-1, file_.GetFullPathName(relative, &full));
    EXPECT_EQ("untouched", full);
    // The format is compared instead of the finished line, because the count in that line depends
    // on how long the temporary folder's name is.
    ASSERT_EQ(1u, log_.Formats().size());
    EXPECT_EQ("GetFullPathName(): full path too long: %u characters: input path = %s",
              log_.Formats()[0]);
}

TEST_F(SharedFile, RealFailuresOfTheSystemQueryLogTheirLines) {
    WriteFile(dir_.File("plain.wav"), Bytes(10));
    const std::string longName(NAME_MAX + 1, 'n');
    // The numbers are Linux errno values: 2 is ENOENT, 20 is ENOTDIR and 36 is ENAMETOOLONG. The
    // long name breaks the limit for a single component but not the one for a whole path, so it
    // gets through the making of the full path and is refused only by the system.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing/", "not found path: LastError = 2"},
        {"missing/deeper/", "not found path: LastError = 2"},
        {"plain.wav/", "not found path: LastError = 20"},
        {longName + "/", "wrong path: LastError = 36"},
    };
    for (const auto& [path, cause] : cases) {
        log_.Clear();
        uint64_t available = 7;
        uint64_t total = 7;
        uint64_t free = 7;
        // Here 0 means failure, the opposite of GetFullPathName(), where 0 is success and -1 is
        // failure.
        EXPECT_EQ(0, file_.QuorlinGetDiskFreeSpaceEx(path, &available, &total, &free)) << path;
        EXPECT_EQ(std::vector<std::string>{"GetDiskFreeSpaceEx() failed: " + cause +
                                           " InputDriveInfo = " + cwd_ + "/" + path},
                  log_.Lines());
        EXPECT_EQ(7u, available) << "nothing is written on failure";
    }
}

// The capture module keeps the first 4095 bytes of a formatted line; a too-long path is longer.
void ExpectLineStartsLike(const std::string& expected, const std::string& line) {
    // Staying below the 4095 bytes that the capture keeps makes long lines comparable. A shorter
    // expectation is compared whole, and whatever follows it in the line is ignored.
    const size_t kept = std::min<size_t>(expected.size(), 4000);
    EXPECT_EQ(expected.substr(0, kept), line.substr(0, kept));
}

TEST_F(SharedFile, TooLongDirectoryLogsItsOwnLineThenTheDriveInfoLine) {
    // The path has PATH_MAX + 2 characters, so the making of the full path refuses it and the
    // volume is never asked. That step logs its own line first, and its caller adds the second.
    const std::string path = "/" + std::string(PATH_MAX, 'd') + "/";
    uint64_t available = 0;
    uint64_t total = 0;
    uint64_t free = 0;
    EXPECT_EQ(0, file_.QuorlinGetDiskFreeSpaceEx(path, &available, &total, &free));
    EXPECT_EQ((std::vector<std::string>{"invalid input file path: too long path",
                                        "GetDriveInfo failed: input path = %s"}),
              log_.Formats());
    ASSERT_EQ(2u, log_.Lines().size());
    ExpectLineStartsLike("GetDriveInfo failed: input path = " + path, log_.Lines()[1]);
}

TEST_F(SharedFile, RelativePathWithoutACurrentDirectoryFails) {
    // Linux lets a process stay in a directory that has been removed, but asking for its name then
    // fails with ENOENT, the 2 in the expected line.
    const std::string gone = dir_.File("gone");
    ASSERT_EQ(0, ::mkdir(gone.c_str(), 0700));
    ASSERT_EQ(0, ::chdir(gone.c_str()));
    ASSERT_EQ(0, ::rmdir(gone.c_str()));
    std::string full = "untouched";
    EXPECT_EQ(-1, file_.GetFullPathName("out/", &full));
    EXPECT_EQ("untouched", full);
    EXPECT_EQ(0, file_.GetFullPathName("/abs/", &full)) << "an absolute path needs no directory";
    log_.Clear();
    uint64_t available = 0;
    uint64_t total = 0;
    uint64_t free = 0;
    EXPECT_EQ(0, file_.QuorlinGetDiskFreeSpaceEx("out/", &available, &total, &free));
    // No full path could be made, so both lines show the input as it was given. Failures of the
    // volume query show the full path instead.
    EXPECT_EQ((std::vector<std::string>{
                  "GetFullPathName(): GetFullPathName failed: LastError = 2: input path = out/",
                  "GetDriveInfo failed: input path = out/"}),
              log_.Lines());
}

struct ErrorCase {
    int error;
    const char* format;
};

TEST_F(SharedFile, SystemErrorsMapToTheirLines) {
    // ENOENT and ENOTDIR share the "not found path" wording, ENAMETOOLONG and EINVAL share "wrong
    // path", and the last two stand for codes that get a line with no cause.
    const std::vector<ErrorCase> cases = {
        {ENOENT, "GetDiskFreeSpaceEx() failed: not found path: LastError = %u InputDriveInfo = %s"},
        {ENOTDIR,
         "GetDiskFreeSpaceEx() failed: not found path: LastError = %u InputDriveInfo = %s"},
        {ENAMETOOLONG,
         "GetDiskFreeSpaceEx() failed: wrong path: LastError = %u InputDriveInfo = %s"},
        {EINVAL, "GetDiskFreeSpaceEx() failed: wrong path: LastError = %u InputDriveInfo = %s"},
        {EACCES, "GetDiskFreeSpaceEx() failed: LastError = %u InputDriveInfo = %s"},
        {EIO, "GetDiskFreeSpaceEx() failed: LastError = %u InputDriveInfo = %s"},
    };
    for (const ErrorCase& c : cases) {
        log_.Clear();
        // The hook replaces the system's answer, so errors such as EIO can be produced at will and
        // "out/" need not exist. The code has to be set before returning false, since the log line
        // is made from the last error.
        platform::SetVolumeSpaceHook([&](const std::string&, platform::VolumeSpace*) {
            platform::SetLastError(c.error);
            return false;
        });
        uint64_t available = 0;
        uint64_t total = 0;
        uint64_t free = 0;
        EXPECT_EQ(0, file_.QuorlinGetDiskFreeSpaceEx("out/", &available, &total, &free));
        EXPECT_EQ(std::vector<std::string>{c.format}, log_.Formats()) << c.error;
        char line[512];
        // With cwd_ as "/tmp/x", ENOENT gives "GetDiskFreeSpaceEx() failed: not found path:
        // LastError = 2 InputDriveInfo = /tmp/x/out/".
        std::snprintf(line, sizeof line, c.format, static_cast<unsigned>(c.error),
                      (cwd_ + "/out/").c_str());
        EXPECT_EQ(std::vector<std::string>{line}, log_.Lines());
    }
}

TEST_F(SharedFile, HookAnswersForTheFullPathOfTheDirectory) {
    std::string asked;
    // The three sizes all differ, so results handed out in the wrong order would show. The first
    // is one byte short of 50 MiB, which would expose any rounding on the way.
    platform::SetVolumeSpaceHook([&](const std::string& path, platform::VolumeSpace* space) {
        asked = path;
        *space = {50ull * 1048576 - 1, 1ull << 40, 1ull << 39};
        return true;
    });
    uint64_t available = 0;
    uint64_t total = 0;
    uint64_t free = 0;
    EXPECT_NE(0, file_.QuorlinGetDiskFreeSpaceEx("sub/../out/", &available, &total, &free));
    EXPECT_EQ(cwd_ + "/out/", asked);
    EXPECT_EQ(50ull * 1048576 - 1, available);
    EXPECT_EQ(1ull << 40, total);
    EXPECT_EQ(1ull << 39, free);
    EXPECT_TRUE(log_.Lines().empty());

    platform::SetVolumeSpaceHook(nullptr);
    asked.clear();
    // This query reaches the real volume, so it needs a directory that exists, unlike
    // "sub/../out/" above.
    EXPECT_NE(0, file_.QuorlinGetDiskFreeSpaceEx(cwd_ + "/", &available, &total, &free));
    EXPECT_TRUE(asked.empty()) << "a cleared hook is no longer asked";
}

// Asks df for the available space in units of 1 MiB. The first line of its answer is a heading and
// the second holds the number, so a df that prints fewer than two lines gives nothing.
std::optional<uint64_t> DfAvailableMB(const std::string& dir) {
    const std::string command = "df -B1M --output=avail '" + dir + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    char header[64] = {};
    char value[64] = {};
    const bool read =
        std::fgets(header, sizeof header, pipe) && std::fgets(value, sizeof value, pipe);
    ::pclose(pipe);
    if (!read) {
        return std::nullopt;
    }
    return std::stoull(value);
}

// Other programs may write to the volume meanwhile, so our reading is taken between two of df's
// and compared once the volume held still, or against the range the two readings span.
TEST_F(SharedFile, RealVolumeMatchesDf) {
    uint64_t available = 0;
    uint64_t total = 0;
    uint64_t free = 0;
    // Signed, because low - 2 would wrap round to a huge number on a nearly full volume: with low
    // at 1 the bound must be -1.
    int64_t low = 0;
    int64_t high = 0;
    int64_t ours = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::optional<uint64_t> before = DfAvailableMB(cwd_);
        ASSERT_NE(0, file_.QuorlinGetDiskFreeSpaceEx(cwd_ + "/", &available, &total, &free));
        const std::optional<uint64_t> after = DfAvailableMB(cwd_);
        if (!before || !after) {
            GTEST_SKIP() << "df gave no answer";
        }
        ours = static_cast<int64_t>(available >> 20);
        low = static_cast<int64_t>(std::min(*before, *after));
        high = static_cast<int64_t>(std::max(*before, *after));
        // Equal readings mean the volume held still around our query. If that never happens in
        // five attempts, the range of the last one is used.
        if (low == high) {
            break;
        }
    }
    // The shift above rounds down while df rounds up, so 10.5 MiB is 10 for us and 11 for df. The
    // margin of 2 covers that difference.
    EXPECT_LE(low - 2, ours) << "df reported " << low << " to " << high << " MB";
    EXPECT_GE(high + 2, ours) << "df reported " << low << " to " << high << " MB";
    // Blocks that a file system reserves for the superuser count as free but not as available.
    EXPECT_LE(available, free);
    EXPECT_LE(free, total);
    EXPECT_GT(total, 0u);
}

// Through the object: the routine's line comes first, then the callers add theirs.
TEST_F(SharedFile, CallersAddTheirLinesBehindTheRoutines) {
    const std::string source = dir_.File("source.wav");
    WriteFile(source, CanonicalWave(PcmFormat::Mono(8000), PatternAudio(16000)));
    ObjectRef object;
    Bstr sourceName(source);
    ULONG lengths[] = {0};
    const std::string missing = dir_.File("missing/out.wav");
    const std::string tooLong = "/" + std::string(PATH_MAX, 'd') + "/out.wav";
    struct Case {
        std::string output;
        std::vector<std::string> routineLines;
    };
    // Taking 7 characters off tooLong removes "out.wav" and keeps the slash, since the routine is
    // given the output's directory and not the file.
    const std::vector<Case> cases = {
        {missing,
         {"GetDiskFreeSpaceEx() failed: not found path: LastError = 2 InputDriveInfo = " + cwd_ +
          "/missing/"}},
        {tooLong,
         {"invalid input file path: too long path",
          "GetDriveInfo failed: input path = " + tooLong.substr(0, tooLong.size() - 7)}},
    };
    for (const Case& c : cases) {
        log_.Clear();
        BstrArray names({c.output});
        EXPECT_EQ(E_FAIL, object->InitMultiDivideWave(sourceName.get(), 1, names.data(), lengths));
        const std::vector<std::string> lines = log_.Lines();
        const size_t n = c.routineLines.size();
        // The routine's n lines are followed by at least two from its callers, at n and n + 1.
        // This has to be an ASSERT, because those places are indexed below.
        ASSERT_GE(lines.size(), n + 2) << ::testing::PrintToString(lines);
        for (size_t i = 0; i < n; ++i) {
            ExpectLineStartsLike(c.routineLines[i], lines[i]);
        }
        EXPECT_EQ(
            "CClipwerk::GetHardDiskRemain() is failed by "
            "CQuorlinSharedFile::QuorlinGetDiskFreeSpaceEx()",
            lines[n]);
        // A result of 0 means that the line begins with this text; the rest of it is left open.
        EXPECT_EQ(0u, lines[n + 1].find("CClipwerk::InitMultiDivideWave() is failed by "))
            << lines[n + 1];
    }
}

}  // namespace
}  // namespace clipwerk::test
