// Paths: the folder part of a name with its separator, the full path made by the text alone
// against the current directory, the volume root of a file, and the system's own path limit.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/error_kind.h"
#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/volume.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

TEST(FolderOf, KeepsEverythingUpToTheLastSeparator) {
    const Cases cases = {
        {"/a/b.wav", "/a/"},     {"b.wav", ""},      {"/b.wav", "/"},
        {"a//b.wav", "a//"},     {"/a/b/", "/a/b/"}, {"", ""},
        {"a/b.wav", "a/"},       {"/", "/"},         {"./b.wav", "./"},
        {"../x/b.wav", "../x/"},
    };
    for (const auto& [path, folder] : cases) {
        EXPECT_EQ(folder, platform::FolderOf(path)) << '"' << path << '"';
    }
}

// Runs a case from inside a folder two levels below a fresh one, so that "." and ".." have
// known answers; the previous current directory comes back afterwards.
class FullPath : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::CurrentDirectory();
        ASSERT_FALSE(previous_.empty());
        const std::string outer = dir_.File("outer");
        ASSERT_EQ(0, ::mkdir(outer.c_str(), 0700));
        ASSERT_EQ(0, ::mkdir((outer + "/inner").c_str(), 0700));
        ASSERT_EQ(0, ::chdir((outer + "/inner").c_str()));
        // The system's own spelling of the folder, in case the temporary folder is reached
        // through a link.
        cwd_ = platform::CurrentDirectory();
        ASSERT_FALSE(cwd_.empty());
        parent_ = cwd_.substr(0, cwd_.rfind('/'));
    }
    void TearDown() override { ASSERT_EQ(0, ::chdir(previous_.c_str())); }

    TempDir dir_;
    std::string previous_;
    std::string cwd_;
    std::string parent_;
};

TEST_F(FullPath, RelativeNamesAreMadeAgainstTheCurrentDirectory) {
    std::string climb;
    for (int i = 0; i < 64; ++i) {
        climb += "../";
    }
    const Cases cases = {
        {"a.wav", cwd_ + "/a.wav"},
        {".", cwd_},
        {"./", cwd_ + "/"},
        {"..", parent_},
        {"../", parent_ + "/"},
        {"../inner/a.wav", cwd_ + "/a.wav"},
        {"./sub/./a.wav", cwd_ + "/sub/a.wav"},
        {"sub/deeper/../../a.wav", cwd_ + "/a.wav"},
        {"sub/..", cwd_},
        {"sub//a.wav", cwd_ + "/sub/a.wav"},
        {"sub///deeper//", cwd_ + "/sub/deeper/"},
        {".//sub/.//", cwd_ + "/sub/"},
        // Names that merely start with dots are names, not steps.
        {"...", cwd_ + "/..."},
        {".hidden/..a/a..", cwd_ + "/.hidden/..a/a.."},
        {climb + "x.wav", "/x.wav"},  // no climb goes above the root
    };
    for (const auto& [path, full] : cases) {
        EXPECT_EQ(full, platform::FullPath(path)) << '"' << path << '"';
    }
}

TEST_F(FullPath, AbsoluteNamesIgnoreTheCurrentDirectory) {
    const Cases cases = {
        {"/a//b/./c/../d.wav", "/a/b/d.wav"},
        {"/a/b/", "/a/b/"},
        {"//", "/"},
        {"/", "/"},
        {"/..", "/"},
        {"/../../x", "/x"},
    };
    for (const auto& [path, full] : cases) {
        EXPECT_EQ(full, platform::FullPath(path)) << '"' << path << '"';
    }
}

TEST_F(FullPath, AtTheRootNoSeparatorIsDoubled) {
    ASSERT_EQ(0, ::chdir("/"));
    const Cases cases = {
        {"a.wav", "/a.wav"},
        {".", "/"},
        {"..", "/"},
        {"sub/", "/sub/"},
        {"./sub//a.wav", "/sub/a.wav"},
    };
    for (const auto& [path, full] : cases) {
        EXPECT_EQ(full, platform::FullPath(path)) << '"' << path << '"';
    }
}

// The folder part and the full path agree whichever is taken first.
TEST_F(FullPath, FolderOfTheFullPathIsTheFullPathOfTheFolder) {
    for (const std::string path : {"sub/a.wav", "sub//a.wav", "../x/./a.wav", "/a/b.wav"}) {
        EXPECT_EQ(platform::FolderOf(platform::FullPath(path)),
                  platform::FullPath(platform::FolderOf(path)))
            << '"' << path << '"';
    }
}

TEST_F(FullPath, RelativeNameWithoutACurrentDirectoryFails) {
    const std::string gone = dir_.File("gone");
    ASSERT_EQ(0, ::mkdir(gone.c_str(), 0700));
    ASSERT_EQ(0, ::chdir(gone.c_str()));
    ASSERT_EQ(0, ::rmdir(gone.c_str()));
    platform::SetLastError(0);
    EXPECT_EQ("", platform::FullPath("a.wav"));
    EXPECT_EQ(ENOENT, platform::GetLastError());
    EXPECT_EQ(platform::ErrorKind::kNotFound, platform::LastErrorKind());
    EXPECT_EQ("/a/b.wav", platform::FullPath("/a/./b.wav")) << "an absolute name needs none";
}

dev_t DeviceOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
    return info.st_dev;
}

TEST(VolumeRootOf, NamesTheVolumeOfTheFileAndOfItsFolder) {
    TempDir dir;
    const std::string file = dir.File("a.wav");
    WriteFile(file, PatternAudio(8));
    const std::string fileRoot = platform::VolumeRootOf(platform::FullPath(file));
    const std::string folderRoot =
        platform::VolumeRootOf(platform::FullPath(platform::FolderOf(file)));
    EXPECT_EQ(DeviceOf(file), DeviceOf(fileRoot));
    EXPECT_EQ(DeviceOf(file), DeviceOf(folderRoot));
    platform::VolumeSpace byFile;
    platform::VolumeSpace byFolder;
    ASSERT_TRUE(platform::QueryVolumeSpace(fileRoot, &byFile)) << platform::GetLastError();
    ASSERT_TRUE(platform::QueryVolumeSpace(folderRoot, &byFolder)) << platform::GetLastError();
    EXPECT_EQ(byFile.total, byFolder.total);
}

// A root that stood for one fixed volume would pass the case above whenever the temporary
// folder lies on it; a file of another volume tells them apart.
TEST(VolumeRootOf, FileOnAnotherVolumeNamesThatVolume) {
    const std::string other = "/proc/self/status";
    TempDir dir;
    struct stat info {};
    if (::stat(other.c_str(), &info) != 0 || info.st_dev == DeviceOf(dir.path())) {
        GTEST_SKIP() << "no second volume at " << other;
    }
    EXPECT_EQ(info.st_dev, DeviceOf(platform::VolumeRootOf(platform::FullPath(other))));
}

// "/" followed by "./" steps and slashes: a name of any length that leads to the root folder.
std::string RootNameOfLength(size_t length) {
    std::string name = "/";
    while (name.size() + 2 <= length) {
        name += "./";
    }
    name.resize(length, '/');
    return name;
}

TEST(MaxPathLength, IsTheLongestNameTheSystemTakes) {
    const size_t longest = platform::MaxPathLength();
    ASSERT_GT(longest, 255u);
    platform::File file;
    // The longest name reaches the root folder, which is no file; one more is too long.
    EXPECT_FALSE(file.Open(RootNameOfLength(longest), platform::Access::kRead,
                           platform::Share::kRead, platform::Disposition::kOpenExisting));
    EXPECT_EQ(EISDIR, platform::GetLastError());
    EXPECT_FALSE(file.Open(RootNameOfLength(longest + 1), platform::Access::kRead,
                           platform::Share::kRead, platform::Disposition::kOpenExisting));
    EXPECT_EQ(ENAMETOOLONG, platform::GetLastError());
    EXPECT_EQ(platform::ErrorKind::kBadName, platform::LastErrorKind());
}

}  // namespace
}  // namespace clipwerk::test
