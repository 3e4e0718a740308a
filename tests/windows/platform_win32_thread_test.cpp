// The Win32 backend's detached workers hold the module that holds their procedure: a DLL whose
// client frees it while its worker runs stays loaded until the worker has ended, and is unloaded
// then. Without that hold the worker would return into unmapped code and end the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "platform/thread.h"
#include "tests/windows/win32_test_module.h"

namespace clipwerk::platform {
namespace {

using test::BesideProgram;
using test::kTestModuleName;
using test::StartWorkerExport;

class Event {
public:
    Event() : handle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() {
        if (handle_ != nullptr) {
            ::CloseHandle(handle_);
        }
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

bool IsLoaded(const std::wstring& path) { return ::GetModuleHandleW(path.c_str()) != nullptr; }

// Polls for up to five seconds until the module is gone.
bool UnloadedSoon(const std::wstring& path) {
    for (int i = 0; i < 500; ++i) {
        if (!IsLoaded(path)) {
            return true;
        }
        ::Sleep(10);
    }
    return false;
}

class Win32DetachedThread : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(IsLoaded(path_)) << "loaded before the test";
        module_ = ::LoadLibraryW(path_.c_str());
        ASSERT_NE(module_, nullptr) << ::GetLastError();
        start_ = reinterpret_cast<StartWorkerExport>(
            reinterpret_cast<void*>(::GetProcAddress(module_, "Win32TestModuleStartWorker")));
        ASSERT_NE(start_, nullptr);
    }

    const std::wstring path_ = BesideProgram(kTestModuleName);
    HMODULE module_ = nullptr;
    StartWorkerExport start_ = nullptr;
};

TEST_F(Win32DetachedThread, AWorkerHoldsItsModuleUntilItHasEnded) {
    Event go;
    Event done;
    ASSERT_TRUE(go.get() && done.get());
    ASSERT_TRUE(start_(go.get(), done.get()));
    // The client's own reference goes at once, as after DllCanUnloadNow said yes.
    ASSERT_TRUE(::FreeLibrary(module_));
    EXPECT_TRUE(IsLoaded(path_)) << "the worker's module went while the worker runs";
    ASSERT_TRUE(::SetEvent(go.get()));
    ::Sleep(50);
    EXPECT_TRUE(IsLoaded(path_)) << "the worker's module went while the worker runs";
    ASSERT_EQ(::WaitForSingleObject(done.get(), 10000), WAIT_OBJECT_0)
        << "the worker never finished its work";
    EXPECT_TRUE(UnloadedSoon(path_)) << "the worker never gave its module back";
}

TEST_F(Win32DetachedThread, EachWorkerHoldsItsOwnReference) {
    Event go[2];
    Event done[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(start_(go[i].get(), done[i].get()));
    }
    ASSERT_TRUE(::FreeLibrary(module_));
    ASSERT_TRUE(::SetEvent(go[0].get()));
    ASSERT_EQ(::WaitForSingleObject(done[0].get(), 10000), WAIT_OBJECT_0);
    // The first worker has given its reference back by now, or is about to; the second's
    // still holds the module.
    ::Sleep(300);
    EXPECT_TRUE(IsLoaded(path_)) << "the first worker gave back more than its own reference";
    ASSERT_TRUE(::SetEvent(go[1].get()));
    ASSERT_EQ(::WaitForSingleObject(done[1].get(), 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(UnloadedSoon(path_));
}

// A worker whose procedure lies in the program itself runs and ends as well; its argument is
// passed as given.
TEST(Win32DetachedThreadInTheProgram, RunsItsProcedureWithItsArgument) {
    struct Work {
        Event done;
        std::atomic<int> runs{0};
    } work;
    ASSERT_NE(work.done.get(), nullptr);
    ASSERT_TRUE(StartDetachedThread(
        [](void* raw) {
            auto* w = static_cast<Work*>(raw);
            w->runs.fetch_add(1);
            ::SetEvent(w->done.get());
        },
        &work));
    ASSERT_EQ(::WaitForSingleObject(work.done.get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(work.runs.load(), 1);
}

}  // namespace
}  // namespace clipwerk::platform
