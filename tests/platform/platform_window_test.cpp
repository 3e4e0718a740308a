// Message windows: posted messages arrive in order, waits end, dead handles fail without harm,
// and the descriptor tells a poll() loop when messages wait.
#include <poll.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "clipwerk/window.h"

namespace clipwerk::test {
namespace {

bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

class Window : public ::testing::Test {
protected:
    void TearDown() override {
        if (hwnd_ != nullptr) {
            ClipwerkDestroyWindow(hwnd_);
        }
    }
    HWND hwnd_ = ClipwerkCreateWindow();
};

TEST_F(Window, MessagesArriveInTheOrderPosted) {
    ASSERT_NE(nullptr, hwnd_);
    for (UINT i = 0; i < 5; ++i) {
        ASSERT_EQ(1, PostMessageA(hwnd_, 0x8000 + i, i * 10, -static_cast<LPARAM>(i)));
    }
    for (UINT i = 0; i < 5; ++i) {
        MSG msg{};
        ASSERT_EQ(1, ClipwerkGetMessage(hwnd_, &msg, 0));
        EXPECT_EQ(hwnd_, msg.hwnd);
        EXPECT_EQ(0x8000 + i, msg.message);
        EXPECT_EQ(i * 10, msg.wParam);
        EXPECT_EQ(-static_cast<LPARAM>(i), msg.lParam);
    }
    MSG msg{};
    EXPECT_EQ(0, ClipwerkGetMessage(hwnd_, &msg, 0));
}

TEST_F(Window, EmptyQueueTimesOutWithZero) {
    MSG msg{};
    EXPECT_EQ(0, ClipwerkGetMessage(hwnd_, &msg, 0));
    EXPECT_EQ(0, ClipwerkGetMessage(hwnd_, &msg, 20));
}

TEST_F(Window, WaitingTakerReceivesAMessagePostedByAnotherThread) {
    std::thread poster([this] { PostMessageA(hwnd_, 0x8001, 7, 9); });
    MSG msg{};
    EXPECT_EQ(1, ClipwerkGetMessage(hwnd_, &msg, -1));
    poster.join();
    EXPECT_EQ(0x8001u, msg.message);
    EXPECT_EQ(7u, msg.wParam);
}

TEST_F(Window, DescriptorIsReadableExactlyWhileMessagesWait) {
    const int fd = ClipwerkWindowFd(hwnd_);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(Readable(fd));
    ASSERT_EQ(1, PostMessageA(hwnd_, 1, 0, 0));
    ASSERT_EQ(1, PostMessageA(hwnd_, 2, 0, 0));
    EXPECT_TRUE(Readable(fd));
    MSG msg{};
    ASSERT_EQ(1, ClipwerkGetMessage(hwnd_, &msg, 0));
    EXPECT_TRUE(Readable(fd)) << "one message still waits";
    ASSERT_EQ(1, ClipwerkGetMessage(hwnd_, &msg, 0));
    EXPECT_FALSE(Readable(fd));
    ASSERT_EQ(1, PostMessageA(hwnd_, 3, 0, 0));
    EXPECT_TRUE(Readable(fd));
}

TEST_F(Window, DeadHandlesFailWithoutHarm) {
    HWND other = ClipwerkCreateWindow();
    ASSERT_NE(nullptr, other);
    ASSERT_NE(hwnd_, other);
    ASSERT_EQ(1, PostMessageA(other, 5, 0, 0));
    ASSERT_EQ(1, ClipwerkDestroyWindow(other));

    const HWND never = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7fff0000));
    for (HWND dead : {other, never, static_cast<HWND>(nullptr)}) {
        MSG msg{};
        EXPECT_EQ(0, PostMessageA(dead, 1, 2, 3));
        EXPECT_EQ(-1, ClipwerkGetMessage(dead, &msg, 0));
        EXPECT_EQ(-1, ClipwerkGetMessage(dead, &msg, -1)) << "never waits on a dead handle";
        EXPECT_EQ(-1, ClipwerkWindowFd(dead));
        EXPECT_EQ(0, ClipwerkDestroyWindow(dead));
    }
    ASSERT_EQ(1, PostMessageA(hwnd_, 9, 0, 0)) << "a live window is untouched";
    MSG msg{};
    ASSERT_EQ(1, ClipwerkGetMessage(hwnd_, &msg, 0));
    EXPECT_EQ(9u, msg.message);
    HWND later = ClipwerkCreateWindow();
    EXPECT_NE(other, later) << "a destroyed handle is never given out again";
    ClipwerkDestroyWindow(later);
}

TEST_F(Window, DestroyWakesATakerThatWaitsForEver) {
    std::atomic<int> result{2};
    std::atomic<bool> done{false};
    std::thread taker([&] {
        MSG msg{};
        result = ClipwerkGetMessage(hwnd_, &msg, -1);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets the taker start waiting
    ASSERT_EQ(1, ClipwerkDestroyWindow(hwnd_));
    hwnd_ = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!done) {
        taker.detach();
        FAIL() << "the taker still waits on a destroyed window";
    }
    taker.join();
    EXPECT_EQ(-1, result.load());
}

TEST(WindowThreads, ConcurrentPostersLoseNothingAndKeepEachOnesOrder) {
    HWND hwnd = ClipwerkCreateWindow();
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([hwnd, t] {
            for (int i = 0; i < kEach; ++i) {
                PostMessageA(hwnd, static_cast<UINT>(t), static_cast<WPARAM>(i), 0);
            }
        });
    }
    std::vector<WPARAM> next(kThreads, 0);
    for (int taken = 0; taken < kThreads * kEach; ++taken) {
        MSG msg{};
        ASSERT_EQ(1, ClipwerkGetMessage(hwnd, &msg, 60000)) << "a message was lost";
        ASSERT_EQ(next[msg.message]++, msg.wParam);
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    MSG msg{};
    EXPECT_EQ(0, ClipwerkGetMessage(hwnd, &msg, 0));
    ClipwerkDestroyWindow(hwnd);
}

}  // namespace
}  // namespace clipwerk::test
