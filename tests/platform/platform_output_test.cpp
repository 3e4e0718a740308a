// Outputs opened as planned, on the POSIX backend: a name planned free is created exclusively,
// and whatever stands there by the open (a file, a dangling link, a link to a file, a folder)
// fails it as "exists" with nothing truncated or made behind a link; a planned file is emptied
// only when the name still leads to it and the share check has passed, and fails as "changed"
// otherwise; a link seen at planning is never followed. The folder is the one held since the
// plan, whatever its name leads to by then.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/output_place.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::Disposition;
using platform::ErrorKind;
using platform::File;
using platform::Found;
using platform::OutputPlace;
using platform::OutputPlanner;
using platform::Share;

const Bytes kKept = PatternAudio(1000, 3);

bool Present(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class OutputOpen : public ::testing::Test {
protected:
    OutputPlace Plan(const std::string& path) {
        OutputPlace place;
        planner_.Plan(path, &place);
        return place;
    }
    // Opens the planned output and expects it to fail with `kind`.
    void ExpectRefused(const OutputPlace& place, ErrorKind kind) {
        File file;
        EXPECT_FALSE(file.OpenOutput(place, Access::kWrite, Share::kRead));
        EXPECT_EQ(kind, platform::LastErrorKind()) << platform::GetLastError();
        EXPECT_FALSE(file.IsOpen());
    }

    TempDir dir_;
    OutputPlanner planner_;
};

struct Appearance {
    const char* name;
    std::function<void(const TempDir&, const std::string&)> make;
};

// Planned free; by the open something stands there. The kept file behind a link is not
// truncated, a dangling link's target is not made.
TEST_F(OutputOpen, AFreeNameTakenSinceThePlanFailsAsExists) {
    const Appearance appearances[] = {
        {"a file", [](const TempDir&, const std::string& at) { WriteFile(at, kKept); }},
        {"a dangling link",
         [](const TempDir& dir, const std::string& at) {
             fs::create_symlink(dir.File("made"), at);
         }},
        {"a link to a file",
         [](const TempDir& dir, const std::string& at) {
             WriteFile(dir.File("kept"), kKept);
             fs::create_symlink(dir.File("kept"), at);
         }},
        {"a folder", [](const TempDir&, const std::string& at) { fs::create_directory(at); }},
    };
    for (const Appearance& appearance : appearances) {
        SCOPED_TRACE(appearance.name);
        TempDir dir;
        const std::string out = dir.File("out.wav");
        OutputPlace place;
        planner_.Plan(out, &place);
        EXPECT_EQ(Found::kNothing, place.found);
        appearance.make(dir, out);
        ExpectRefused(place, ErrorKind::kExists);
        EXPECT_FALSE(Present(dir.File("made")));
        if (fs::is_regular_file(out)) {
            EXPECT_EQ(kKept, ReadFile(out));
        }
        if (Present(dir.File("kept"))) {
            EXPECT_EQ(kKept, ReadFile(dir.File("kept")));
        }
    }
}

TEST_F(OutputOpen, AFreeNameIsCreatedAndAPlannedFileIsEmptied) {
    const std::string fresh = dir_.File("fresh.wav");
    const std::string old = dir_.File("old.wav");
    WriteFile(old, kKept);
    for (const std::string& path : {fresh, old}) {
        const OutputPlace place = Plan(path);
        File file;
        ASSERT_TRUE(file.OpenOutput(place, Access::kWrite, Share::kRead)) << path;
        ASSERT_TRUE(file.Write("RIFF", 4));
        ASSERT_TRUE(file.Close());
        EXPECT_EQ((Bytes{'R', 'I', 'F', 'F'}), ReadFile(path));
    }
}

struct Swap {
    const char* name;
    std::function<void(const TempDir&, const std::string&)> make;
    ErrorKind kind;
};

// Planned as a file to replace; by the open the name leads elsewhere. Nothing is truncated.
TEST_F(OutputOpen, APlannedFileNoLongerAtItsNameFailsAsChanged) {
    const Swap swaps[] = {
        {"another file moved over it",
         [](const TempDir& dir, const std::string& at) {
             WriteFile(dir.File("kept"), kKept);
             fs::rename(dir.File("kept"), at);
         },
         ErrorKind::kChanged},
        {"a link to another file",
         [](const TempDir& dir, const std::string& at) {
             WriteFile(dir.File("kept"), kKept);
             fs::remove(at);
             fs::create_symlink(dir.File("kept"), at);
         },
         ErrorKind::kChanged},
        {"a folder",
         [](const TempDir&, const std::string& at) {
             fs::remove(at);
             fs::create_directory(at);
         },
         ErrorKind::kDenied},
    };
    for (const Swap& swap : swaps) {
        SCOPED_TRACE(swap.name);
        TempDir dir;
        const std::string out = dir.File("out.wav");
        WriteFile(out, PatternAudio(500, 8));
        OutputPlace place;
        planner_.Plan(out, &place);
        EXPECT_EQ(Found::kFile, place.found);
        swap.make(dir, out);
        ExpectRefused(place, swap.kind);
        if (Present(dir.File("kept")) || fs::is_regular_file(out)) {
            EXPECT_EQ(kKept,
                      ReadFile(fs::is_regular_file(dir.File("kept")) ? dir.File("kept") : out));
        }
    }
}

// A file planned for replacing and removed since is made anew, exclusively.
TEST_F(OutputOpen, APlannedFileGoneSinceIsCreatedAnew) {
    const std::string out = dir_.File("out.wav");
    WriteFile(out, kKept);
    const OutputPlace place = Plan(out);
    fs::remove(out);
    File file;
    ASSERT_TRUE(file.OpenOutput(place, Access::kWrite, Share::kRead));
    EXPECT_TRUE(fs::is_regular_file(out));
}

// A link seen at planning is not followed when the output is opened: its target is neither
// made nor emptied.
TEST_F(OutputOpen, ALinkSeenAtPlanningIsNeverFollowed) {
    WriteFile(dir_.File("kept"), kKept);
    fs::create_symlink(dir_.File("kept"), dir_.File("to-file.wav"));
    fs::create_symlink(dir_.File("made"), dir_.File("dangling.wav"));
    for (const char* name : {"to-file.wav", "dangling.wav"}) {
        SCOPED_TRACE(name);
        const OutputPlace place = Plan(dir_.File(name));
        EXPECT_EQ(Found::kOther, place.found);
        ExpectRefused(place, ErrorKind::kLink);
    }
    EXPECT_EQ(kKept, ReadFile(dir_.File("kept")));
    EXPECT_FALSE(Present(dir_.File("made")));
}

// The share check comes before the truncation: a file that a live handle shares for reading
// only is not emptied by its replacement.
TEST_F(OutputOpen, AReplacedFileHeldByAReaderIsNotEmptied) {
    const std::string out = dir_.File("out.wav");
    WriteFile(out, kKept);
    const OutputPlace place = Plan(out);
    File reader;
    ASSERT_TRUE(reader.Open(out, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    ExpectRefused(place, ErrorKind::kBusy);
    EXPECT_EQ(kKept, ReadFile(out));
}

// The folder held at planning receives the output, though its name now leads to another.
TEST_F(OutputOpen, TheFolderHeldAtPlanningReceivesTheOutput) {
    fs::create_directory(dir_.File("sub"));
    fs::create_directory(dir_.File("elsewhere"));
    const OutputPlace place = Plan(dir_.File("sub/out.wav"));
    fs::rename(dir_.File("sub"), dir_.File("moved"));
    fs::create_symlink(dir_.File("elsewhere"), dir_.File("sub"));
    File file;
    ASSERT_TRUE(file.OpenOutput(place, Access::kWrite, Share::kRead));
    EXPECT_TRUE(fs::is_regular_file(dir_.File("moved/out.wav")));
    EXPECT_TRUE(fs::is_empty(dir_.File("elsewhere")));
}

// One handle for each distinct folder, whatever its names; past the limit, outputs are opened
// by their paths, still exclusively.
TEST_F(OutputOpen, FoldersAreHeldOncePerFolderUpToALimit) {
    fs::create_directory(dir_.File("d"));
    const OutputPlace a = Plan(dir_.File("d/a.wav"));
    const OutputPlace b = Plan(dir_.File("d/./b.wav"));
    const OutputPlace c = Plan(dir_.File("d/c.wav"));
    ASSERT_NE(nullptr, a.folder);
    EXPECT_EQ(a.folder, b.folder);
    EXPECT_EQ(a.folder, c.folder);
    for (size_t i = 1; i < OutputPlanner::kFolderLimit; ++i) {
        fs::create_directory(dir_.File("f" + std::to_string(i)));
        EXPECT_NE(nullptr, Plan(dir_.File("f" + std::to_string(i) + "/x.wav")).folder);
    }
    fs::create_directory(dir_.File("beyond"));
    const OutputPlace beyond = Plan(dir_.File("beyond/x.wav"));
    EXPECT_EQ(nullptr, beyond.folder);
    EXPECT_EQ(0, beyond.folderError);
    WriteFile(dir_.File("beyond/x.wav"), kKept);
    ExpectRefused(beyond, ErrorKind::kExists);
    EXPECT_EQ(kKept, ReadFile(dir_.File("beyond/x.wav")));
}

// A folder missing at planning fails the output's open with the system's own cause.
TEST_F(OutputOpen, AFolderMissingAtPlanningFailsTheOpen) {
    const OutputPlace place = Plan(dir_.File("missing/out.wav"));
    EXPECT_EQ(nullptr, place.folder);
    ExpectRefused(place, ErrorKind::kNotFound);
    fs::create_directory(dir_.File("missing"));
    ExpectRefused(place, ErrorKind::kNotFound);
    EXPECT_TRUE(fs::is_empty(dir_.File("missing")));
}

}  // namespace
}  // namespace clipwerk::test
