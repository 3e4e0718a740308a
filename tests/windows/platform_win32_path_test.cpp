// The Win32 backend's paths: both separators, drive letters (also drive-relative names) and UNC
// roots, the full path through the system, and the volume root the free-space query asks with.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/last_error.h"
#include "platform/path.h"
#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::platform {
namespace {

// Compares the path functions with exact expected text. Tables serve where the answer follows from
// the input alone; a fixture that moves the process into a temporary folder serves where it
// depends on the current folder. FolderOf() returns a piece of its input with the separators as
// written, while FullPath() gives an absolute path with backslashes. A name that cannot be
// resolved gives an empty string and leaves its kind in the last error.
struct TextCase {
    const char* input;
    const char* expected;
};

TEST(Win32Path, FolderOfKeepsItsSeparatorInEveryForm) {
    // The cut falls after the last separator of either kind, or after the drive's colon if there
    // is none. "C:a.wav" must not give "C:\", since that would move the file to the drive's root.
    const TextCase cases[] = {
        {"C:\\music\\a.wav", "C:\\music\\"},
        {"C:/music/a.wav", "C:/music/"},
        {"C:\\music/live\\a.wav", "C:\\music/live\\"},
        {"C:\\a.wav", "C:\\"},
        {"C:a.wav", "C:"},  // the current folder of drive C:
        {"\\\\server\\share\\a.wav", "\\\\server\\share\\"},
        {"//server/share/x/a.wav", "//server/share/x/"},
        {"\\a.wav", "\\"},
        {"a.wav", ""},
        {"", ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(FolderOf(c.input), c.expected) << c.input;
    }
}

TEST(Win32Path, FullPathResolvesByTheText) {
    // Each input names its drive or share and starts at the root, so the current folder plays no
    // part.
    const TextCase cases[] = {
        {"C:\\music\\..\\takes\\.\\a.wav", "C:\\takes\\a.wav"},
        {"C:/music/takes/", "C:\\music\\takes\\"},  // a folder keeps its trailing separator
        {"C:\\music\\\\a.wav", "C:\\music\\a.wav"},
        {"\\\\server\\share\\x\\..\\a.wav", "\\\\server\\share\\a.wav"},
        {"//server/share/x/a.wav", "\\\\server\\share\\x\\a.wav"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(FullPath(c.input), c.expected) << c.input;
    }
}

class Win32PathInFolder : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t current[MAX_PATH];
        ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, current), 0u);
        // Saved before the change, because the current folder belongs to the whole process and
        // later tests would inherit it.
        previous_ = current;
        ASSERT_TRUE(::SetCurrentDirectoryW(test::Wide(folder_.Path()).c_str()));
    }
    // Runs before folder_ is destroyed. Windows does not remove a folder that is a process's
    // current one.
    void TearDown() override { ::SetCurrentDirectoryW(previous_.c_str()); }

    test::Win32TempFolder folder_;
    std::wstring previous_;
};

TEST_F(Win32PathInFolder, RelativeNamesResolveAgainstTheCurrentFolder) {
    EXPECT_EQ(FullPath("a.wav"), folder_ / "a.wav");
    EXPECT_EQ(FullPath("sub\\..\\b.wav"), folder_ / "b.wav");
    // Drive-relative: the current folder of the current drive.
    const std::string drive = folder_.Path().substr(0, 2);
    // A temporary folder on a share would start with two backslashes and have no drive to test
    // with.
    ASSERT_EQ(drive[1], ':');
    // No separator follows the colon, so the name starts from the drive's current folder and not
    // from its root.
    EXPECT_EQ(FullPath(drive + "c.wav"), folder_ / "c.wav");
    EXPECT_EQ(FolderOf(FullPath(drive + "c.wav")), folder_.Path());
}

TEST_F(Win32PathInFolder, VolumeRootIsTheDriveOrTheShare) {
    const std::string drive = folder_.Path().substr(0, 2);
    EXPECT_EQ(VolumeRootOf(folder_ / "a.wav"), drive + "\\");
    EXPECT_EQ(VolumeRootOf(folder_.Path()), drive + "\\");
    // For a share the root is server and share together, and it keeps the trailing backslash that
    // the system's free-space call requires of such names.
    EXPECT_EQ(VolumeRootOf("\\\\server\\share\\x\\a.wav"), "\\\\server\\share\\");
}

// MAX_PATH is 260 and counts the ending NUL, which leaves 259 characters.
TEST(Win32Path, TheLimitIsTheSystemsPathLimit) { EXPECT_EQ(MaxPathLength(), 259u); }

TEST(Win32Path, MalformedNamesHaveNoFullPath) {
    EXPECT_EQ(FullPath("C:\\\xff\xfe.wav"), "");
    EXPECT_EQ(LastErrorKind(), ErrorKind::kBadName);
    // An empty name is an error here and does not stand for the current folder.
    EXPECT_EQ(FullPath(""), "");
    EXPECT_EQ(LastErrorKind(), ErrorKind::kBadName);
}

}  // namespace
}  // namespace clipwerk::platform
