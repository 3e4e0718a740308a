// Detached workers receive their argument on a thread of their own, and each thread keeps its own
// last error code.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/last_error.h"
#include "platform/thread.h"

namespace clipwerk::test {
namespace {

struct Handoff {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread::id ranOn;
    int errorSeen = -1;
};

void Worker(void* argument) {
    auto* handoff = static_cast<Handoff*>(argument);
    const int inherited = platform::GetLastError();
    platform::SetLastError(77);
    std::lock_guard<std::mutex> guard(handoff->lock);
    handoff->ranOn = std::this_thread::get_id();
    handoff->errorSeen = inherited;
    handoff->finished = true;
    handoff->done.notify_one();
}

TEST(Thread, DetachedWorkerReceivesItsArgumentAndKeepsItsOwnLastError) {
    platform::SetLastError(5);
    Handoff handoff;
    ASSERT_TRUE(platform::StartDetachedThread(Worker, &handoff));
    std::unique_lock<std::mutex> guard(handoff.lock);
    ASSERT_TRUE(
        handoff.done.wait_for(guard, std::chrono::seconds(60), [&] { return handoff.finished; }));
    EXPECT_NE(std::this_thread::get_id(), handoff.ranOn);
    EXPECT_EQ(0, handoff.errorSeen) << "a new thread starts with no error";
    EXPECT_EQ(5, platform::GetLastError()) << "the worker's error stays on its thread";
}

}  // namespace
}  // namespace clipwerk::test
