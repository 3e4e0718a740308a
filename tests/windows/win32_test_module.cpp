// A small DLL for the Win32 backend's module and worker tests: an export to find and call, and
// one that starts a detached worker inside this module, which the test then frees.
#include <windows.h>

#include "platform/thread.h"

namespace {

struct Worker {
    HANDLE go;
    HANDLE done;
};

// Runs in this module's code after the client's FreeLibrary: blocked first until the test lets
// it go, then a while longer before it says it is done, and back into this module after each.
void Work(void* raw) {
    const Worker worker = *static_cast<Worker*>(raw);
    delete static_cast<Worker*>(raw);
    ::WaitForSingleObject(worker.go, 10000);
    ::Sleep(200);
    ::SetEvent(worker.done);
}

}  // namespace

extern "C" {

__declspec(dllexport) int Win32TestModuleAnswer(void) { return 42; }

// Starts a worker that waits for `go`, then about 200 ms, then signals `done`; false when the
// worker cannot start.
__declspec(dllexport) BOOL Win32TestModuleStartWorker(HANDLE go, HANDLE done) {
    auto* worker = new Worker{go, done};
    if (!clipwerk::platform::StartDetachedThread(Work, worker)) {
        delete worker;
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
