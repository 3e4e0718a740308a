// Detached worker threads over CreateThread: the handle is closed at once, and the thread runs
// until its procedure returns.
#include "platform/thread.h"

#include <windows.h>

#include <new>

namespace clipwerk::platform {

namespace {
struct Start {
    ThreadProc proc;
    void* argument;
};

DWORD WINAPI Trampoline(LPVOID raw) {
    const Start start = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    start.proc(start.argument);
    return 0;
}
}  // namespace

bool StartDetachedThread(ThreadProc proc, void* argument) {
    auto* start = new (std::nothrow) Start{proc, argument};
    if (start == nullptr) {
        return false;
    }
    const HANDLE thread = ::CreateThread(nullptr, 0, Trampoline, start, 0, nullptr);
    if (thread == nullptr) {
        delete start;
        return false;
    }
    ::CloseHandle(thread);
    return true;
}

}  // namespace clipwerk::platform
