// Detached worker threads over CreateThread: the handle is closed at once, and the thread runs
// until its procedure returns. The worker holds the module that contains its procedure until it
// has ended, so that an unload of a DLL whose DllCanUnloadNow said yes never runs unmapped code:
// the reference is taken before the thread starts and given back by FreeLibraryAndExitThread,
// which never returns into the module it frees.
#include "platform/thread.h"

#include <windows.h>

#include <new>

namespace clipwerk::platform {

namespace {
struct Start {
    ThreadProc proc;
    void* argument;
    HMODULE module;  // the reference on proc's module, or null when none could be taken
};

DWORD WINAPI Trampoline(LPVOID raw) {
    const Start start = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    start.proc(start.argument);
    if (start.module != nullptr) {
        ::FreeLibraryAndExitThread(start.module, 0);
    }
    return 0;
}

// A counted reference on the module that holds `proc`, or null.
HMODULE HoldModuleOf(ThreadProc proc) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(proc), &module)) {
        return nullptr;
    }
    return module;
}
}  // namespace

bool StartDetachedThread(ThreadProc proc, void* argument) {
    auto* start = new (std::nothrow) Start{proc, argument, nullptr};
    if (start == nullptr) {
        return false;
    }
    start->module = HoldModuleOf(proc);
    const HANDLE thread = ::CreateThread(nullptr, 0, Trampoline, start, 0, nullptr);
    if (thread == nullptr) {
        if (start->module != nullptr) {
            ::FreeLibrary(start->module);
        }
        delete start;
        return false;
    }
    ::CloseHandle(thread);
    return true;
}

}  // namespace clipwerk::platform
