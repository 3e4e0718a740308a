// The Win32 backend's volume queries: the free space of the volume that a path's root names,
// and the current directory as the system gives it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/volume.h"
#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::platform {
namespace {

TEST(Win32Volume, TheRootOfATempFolderReportsItsSpace) {
    test::Win32TempFolder folder;
    VolumeSpace space;
    ASSERT_TRUE(QueryVolumeSpace(VolumeRootOf(folder / "a.wav"), &space)) << GetLastError();
    EXPECT_GT(space.total, 0u);
    EXPECT_LE(space.free, space.total);
    EXPECT_LE(space.availableToUser, space.free);
    // The folder itself names the same volume.
    VolumeSpace again;
    ASSERT_TRUE(QueryVolumeSpace(folder.Path(), &again));
    EXPECT_EQ(again.total, space.total);
}

TEST(Win32Volume, AFolderThatIsNotThereHasNoSpace) {
    test::Win32TempFolder folder;
    VolumeSpace space;
    SetLastError(0);
    EXPECT_FALSE(QueryVolumeSpace(folder / "missing\\deeper\\", &space));
    EXPECT_NE(GetLastError(), 0);
    EXPECT_FALSE(QueryVolumeSpace("C:\\\xff\\", &space));
    EXPECT_EQ(LastErrorKind(), ErrorKind::kBadName);
}

TEST(Win32Volume, TheCurrentDirectoryIsTheSystemsOwn) {
    test::Win32TempFolder folder;
    wchar_t previous[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(test::Wide(folder.Path()).c_str()));
    const std::string current = CurrentDirectory();
    ::SetCurrentDirectoryW(previous);
    // The system gives a folder other than a root without its trailing separator.
    EXPECT_EQ(current + "\\", folder.Path());
}

}  // namespace
}  // namespace clipwerk::platform
