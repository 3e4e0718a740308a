// Message windows: a process-wide table from handle to queue. Handles are never reused, so a
// post to a destroyed window finds nothing and fails. A handler window is such a queue with a
// handler beside it, called by whoever dispatches the queue's messages.
#include "clipwerk/window.h"
#include "platform/window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Shared between the table and the calls using it: `lock` guards `messages` and `destroyed`, while
// `eventFd` is set before the handle is published and stays fixed, so it is read without the lock.
struct Queue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<MSG> messages;
    bool destroyed = false;  // set under `lock`, so that a taker waiting for ever wakes
    int eventFd = -1;        // readable while messages are queued

    // Runs when the last holder lets go, so a taker still waiting in ClipwerkGetMessage keeps the
    // descriptor open after the window is destroyed.
    ~Queue() {
        if (eventFd >= 0) {
            ::close(eventFd);
        }
    }
};

// `lock` covers the map and the counter, and is released before any queue's own lock is taken, so
// the two are not held together.
struct WindowTable {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<Queue>> windows;
    // Starts at 1 because 0 would convert to the null HWND that reports failure.
    uintptr_t nextHandle = 1;
};

// Never destroyed: a worker may post to its client's window while exit() runs the destructors.
WindowTable& Windows() {
    static auto* table = new WindowTable;
    return *table;
}

// The returned share keeps the queue alive, but the window may be destroyed right after the table
// is unlocked; callers check `destroyed` again under the queue's lock.
std::shared_ptr<Queue> Find(HWND hwnd) {
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto it = table.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == table.windows.end() ? nullptr : it->second;
}

// Call with the queue's lock held. The eventfd adds up its writes: three posts leave a count of 3.
void Signal(Queue& queue) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(queue.eventFd, &one, sizeof one);
}

// Call with the queue's lock held. One read takes the whole count back to 0; on a count already 0
// the non-blocking descriptor fails at once instead of hanging.
void Drain(Queue& queue) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(queue.eventFd, &count, sizeof count);
}

// A handler window's handler, told that the window is gone once neither the table nor a
// dispatch holds it any more.
struct HandlerEntry {
    clipwerk::platform::WindowHandler* handler = nullptr;
    // Stays false until the entry is in the table, so a failed creation does not call
    // WindowGone().
    bool armed = false;
    ~HandlerEntry() {
        if (armed) {
            handler->WindowGone();
        }
    }
};

struct HandlerTable {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<HandlerEntry>> entries;
};

// Never destroyed either: tearing the map down at exit would call WindowGone() on handlers that
// may already be gone.
HandlerTable& Handlers() {
    static auto* table = new HandlerTable;
    return *table;
}

std::shared_ptr<HandlerEntry> FindHandler(HWND hwnd) {
    HandlerTable& table = Handlers();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto it = table.entries.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == table.entries.end() ? nullptr : it->second;
}

}  // namespace

extern "C" {

HWND ClipwerkCreateWindow(void) {
    auto queue = std::make_shared<Queue>();
    queue->eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (queue->eventFd < 0) {
        return nullptr;
    }
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    const uintptr_t handle = table.nextHandle++;
    table.windows.emplace(handle, std::move(queue));
    return reinterpret_cast<HWND>(handle);
}

BOOL ClipwerkDestroyWindow(HWND hwnd) {
    std::shared_ptr<Queue> queue;
    {
        WindowTable& table = Windows();
        std::lock_guard<std::mutex> guard(table.lock);
        const auto it = table.windows.find(reinterpret_cast<uintptr_t>(hwnd));
        if (it == table.windows.end()) {
            return 0;
        }
        // Taken out before the erase, so that the queue outlives its table entry and can be locked
        // below.
        queue = std::move(it->second);
        table.windows.erase(it);
    }
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->destroyed = true;
        queue->messages.clear();
        Drain(*queue);
    }
    // Every waiting taker has to wake and return -1, not just one.
    queue->arrived.notify_all();
    return 1;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto queue = Find(hwnd);
    if (queue == nullptr) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        // A destroy may have come between Find() and this lock; without the check the message
        // would count as posted in a queue nobody can reach.
        if (queue->destroyed) {
            return 0;
        }
        queue->messages.push_back(MSG{hwnd, message, wParam, lParam});
        // Signalled under the lock, so that a taker emptying the queue cannot drain the signal of
        // a message it has not seen.
        Signal(*queue);
    }
    queue->arrived.notify_one();
    return 1;
}

// Returns 1 with a message, 0 on timeout, -1 when the window is unknown or destroyed. A negative
// timeout waits without limit; 0 only looks.
int ClipwerkGetMessage(HWND hwnd, MSG* msg, int timeoutMs) {
    const auto queue = Find(hwnd);
    if (queue == nullptr || msg == nullptr) {
        return -1;
    }
    std::unique_lock<std::mutex> guard(queue->lock);
    const auto ready = [&] { return queue->destroyed || !queue->messages.empty(); };
    if (timeoutMs < 0) {
        queue->arrived.wait(guard, ready);
    } else if (!queue->arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready)) {
        return 0;
    }
    if (queue->destroyed) {
        return -1;
    }
    *msg = queue->messages.front();
    queue->messages.pop_front();
    // With two messages queued the count is 2: taking the first leaves the descriptor readable,
    // taking the second resets it.
    if (queue->messages.empty()) {
        Drain(*queue);
    }
    return 1;
}

// The queue keeps ownership: a caller may poll the descriptor but must not close it, nor read it,
// which would swallow the signal.
int ClipwerkWindowFd(HWND hwnd) {
    const auto queue = Find(hwnd);
    return queue == nullptr ? -1 : queue->eventFd;
}

}  // extern "C"

namespace clipwerk::platform {

bool PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageA(window, message, wParam, lParam) != 0;
}

}  // namespace clipwerk::platform

namespace clipwerk::platform {

HWND CreateHandlerWindow(WindowHandler* handler) {
    const HWND window = ClipwerkCreateWindow();
    if (window == nullptr) {
        return nullptr;
    }
    try {
        auto entry = std::make_shared<HandlerEntry>();
        entry->handler = handler;
        HandlerTable& table = Handlers();
        std::lock_guard<std::mutex> guard(table.lock);
        table.entries.emplace(reinterpret_cast<uintptr_t>(window), entry);
        // Armed while the table is still locked, before any dispatch can find the entry. From here
        // the handler is told when the window goes.
        entry->armed = true;
    } catch (const std::bad_alloc&) {
        ClipwerkDestroyWindow(window);
        return nullptr;
    }
    return window;
}

// Handler windows must end here: ClipwerkDestroyWindow() alone would leave the handler's entry in
// the table. `entry` is released on return, with no table lock held, so WindowGone() may call back
// into these functions.
void DestroyHandlerWindow(HWND window) {
    std::shared_ptr<HandlerEntry> entry;
    {
        HandlerTable& table = Handlers();
        std::lock_guard<std::mutex> guard(table.lock);
        const auto it = table.entries.find(reinterpret_cast<uintptr_t>(window));
        if (it != table.entries.end()) {
            entry = std::move(it->second);
            table.entries.erase(it);
        }
    }
    ClipwerkDestroyWindow(window);
}

// Runs handlers on the calling thread until `done` holds, the time is up or the window is gone.
// With a timeout of 0 it asks `done` once and dispatches nothing.
bool DispatchMessagesUntil(HWND window, int timeoutMs, bool (*done)(void*), void* context) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done(context)) {
        int wait = -1;
        if (timeoutMs >= 0) {
            // Rounded up: 0.4 ms left waits 1 ms, where truncation would give up early. Recomputed
            // on each pass, so time spent in handlers counts too.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            wait = static_cast<int>(left.count());
        }
        MSG message{};
        const int taken = ClipwerkGetMessage(window, &message, wait);
        if (taken < 0) {
            break;  // the window is gone
        }
        if (taken == 0) {
            continue;
        }
        // Held while it runs: a destroy from another thread frees it only afterwards.
        const auto entry = FindHandler(window);
        // Lower message numbers are taken and dropped, yet still cause `done` to be asked again.
        if (entry != nullptr && message.message >= kFirstHandledMessage) {
            entry->handler->HandleMessage(message.message, message.wParam, message.lParam);
        }
    }
    // Also reached after `done` has returned true, so it must stay true when asked twice.
    return done(context);
}

}  // namespace clipwerk::platform
