// Whose window a handle names, from the window manager: the broadcast handle and another
// process's window are foreign; a window of this process, or no live window, is not.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/window.h"

namespace clipwerk::platform {
namespace {

HWND OwnWindow() {
    return ::CreateWindowExW(0, L"STATIC", L"owner test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             nullptr, nullptr);
}

TEST(Win32WindowOwner, TheBroadcastHandleAndAnotherProcesssWindowAreForeign) {
    EXPECT_TRUE(IsForeignWindow(HWND_BROADCAST));
    // The desktop window belongs to the desktop's own process (explorer.exe under Wine).
    const HWND desktop = ::GetDesktopWindow();
    DWORD owner = 0;
    ASSERT_NE(0u, ::GetWindowThreadProcessId(desktop, &owner));
    ASSERT_NE(::GetCurrentProcessId(), owner);
    EXPECT_TRUE(IsForeignWindow(desktop));
}

TEST(Win32WindowOwner, AWindowOfThisProcessOrNoneIsNot) {
    const HWND own = OwnWindow();
    ASSERT_NE(nullptr, own);
    EXPECT_FALSE(IsForeignWindow(own));
    ASSERT_TRUE(::DestroyWindow(own));
    EXPECT_FALSE(IsForeignWindow(own)) << "no live window: a post to it fails";
    EXPECT_FALSE(IsForeignWindow(nullptr));
}

}  // namespace
}  // namespace clipwerk::platform
