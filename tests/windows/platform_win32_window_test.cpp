// The Win32 backend's posts to a window: a worker's messages reach a message-only window of the
// test's thread in the order posted, with their parameters; a destroyed window or no window at
// all takes nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/last_error.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace clipwerk::platform {
namespace {

constexpr UINT kMessage = WM_APP + 7;
constexpr UINT_PTR kGuardTimer = 1;

struct Post {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The posts a worker makes, with their results, which it has written when `finished` is set.
struct Poster {
    HWND window;
    std::vector<Post> posts;
    std::vector<bool> results;
    HANDLE finished;
};

class Win32PostToWindow : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        ASSERT_NE(::RegisterClassW(&windowClass), 0) << ::GetLastError();
        window_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    windowClass.hInstance, nullptr);
        ASSERT_NE(window_, nullptr) << ::GetLastError();
    }
    void TearDown() override {
        if (window_ != nullptr) {
            ::DestroyWindow(window_);
        }
        ::UnregisterClassW(kClassName, ::GetModuleHandleW(nullptr));
    }

    static constexpr const wchar_t* kClassName = L"ClipwerkWin32PostToWindowTest";
    HWND window_ = nullptr;
};

TEST_F(Win32PostToWindow, AWorkersMessagesArriveInOrderWithTheirParameters) {
    Poster poster{window_,
                  {{kMessage, 0, 0},
                   {kMessage, 1, -1},
                   {kMessage + 1, static_cast<WPARAM>(UINTPTR_MAX), INTPTR_MAX},
                   {kMessage, 0x1234, INTPTR_MIN},
                   {kMessage + 2, 5, 0x7654321}},
                  {},
                  ::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ASSERT_NE(poster.finished, nullptr);
    // The loop below ends by the guard's timer if the messages never come.
    ASSERT_NE(::SetTimer(window_, kGuardTimer, 10000, nullptr), 0u);
    ASSERT_TRUE(StartDetachedThread(
        [](void* raw) {
            auto* p = static_cast<Poster*>(raw);
            for (const Post& post : p->posts) {
                p->results.push_back(
                    PostToWindow(p->window, post.message, post.wParam, post.lParam));
            }
            ::SetEvent(p->finished);
        },
        &poster));
    std::vector<MSG> received;
    MSG msg{};
    while (received.size() < poster.posts.size() && ::GetMessageW(&msg, window_, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.wParam == kGuardTimer) {
            break;
        }
        if (msg.message >= kMessage && msg.message <= kMessage + 2) {
            received.push_back(msg);
        }
    }
    ::KillTimer(window_, kGuardTimer);
    ASSERT_EQ(received.size(), poster.posts.size()) << "the worker's messages never all came";
    ASSERT_EQ(::WaitForSingleObject(poster.finished, 10000), WAIT_OBJECT_0);
    ::CloseHandle(poster.finished);
    EXPECT_EQ(poster.results, std::vector<bool>(poster.posts.size(), true));
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].hwnd, window_) << i;
        EXPECT_EQ(received[i].message, poster.posts[i].message) << i;
        EXPECT_EQ(received[i].wParam, poster.posts[i].wParam) << i;
        EXPECT_EQ(received[i].lParam, poster.posts[i].lParam) << i;
    }
}

TEST_F(Win32PostToWindow, ADestroyedWindowOrNoWindowTakesNothing) {
    ASSERT_TRUE(::DestroyWindow(window_));
    const HWND gone = window_;
    window_ = nullptr;
    SetLastError(0);
    EXPECT_FALSE(PostToWindow(gone, kMessage, 1, 2));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // A null window would make a message of the thread's own queue instead.
    SetLastError(0);
    EXPECT_FALSE(PostToWindow(nullptr, kMessage, 1, 2));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    MSG msg{};
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, kMessage, kMessage, PM_REMOVE));
}

}  // namespace
}  // namespace clipwerk::platform
