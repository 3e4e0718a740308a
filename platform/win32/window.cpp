// Messages to the client's window through PostMessageW: the client's windows are real on
// Windows, and a destroyed window's handle makes the post fail, as does a null one. The handler
// windows are message-only windows of this module's own class, their handler in the user data.
#include "platform/window.h"

#include <windows.h>

#include "platform/last_error.h"

namespace clipwerk::platform {

namespace {

constexpr wchar_t kClassName[] = L"ClipwerkHandlerWindow";

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&kClassName), &module);
    return module;
}

LRESULT CALLBACK HandlerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* handler = reinterpret_cast<WindowHandler*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (handler != nullptr) {
            handler->WindowGone();
        }
    } else if (handler != nullptr && message >= kFirstHandledMessage && message < 0xC000) {
        handler->HandleMessage(message, wParam, lParam);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterHandlerClass(HINSTANCE module) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = HandlerProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kClassName;
    return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

HWND CreateHandlerWindow(WindowHandler* handler) {
    const HINSTANCE module = ThisModule();
    if (module == nullptr || !RegisterHandlerClass(module)) {
        return nullptr;
    }
    const HWND window = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          module, nullptr);
    if (window != nullptr) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handler));
    }
    return window;
}

void DestroyHandlerWindow(HWND window) {
    // Only its own thread may destroy a window. From another, the window keeps only the system's
    // procedure, so that nothing of this module is called once the module may be unloaded, and
    // closes when its thread next dispatches.
    if (::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId()) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&::DefWindowProcW));
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        return;
    }
    ::DestroyWindow(window);
    // Refused while other windows of the class live; the last one's destruction unregisters it,
    // so that an unloaded module leaves no class behind.
    ::UnregisterClassW(kClassName, ThisModule());
}

bool DispatchMessagesUntil(HWND, int timeoutMs, bool (*done)(void*), void* context) {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        MSG message;
        while (!done(context) && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The thread's own loop is to see it too.
                ::PostQuitMessage(static_cast<int>(message.wParam));
                return done(context);
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (done(context)) {
            return true;
        }
        DWORD wait = INFINITE;
        if (timeoutMs >= 0) {
            const ULONGLONG passed = ::GetTickCount64() - start;
            if (passed >= static_cast<ULONGLONG>(timeoutMs)) {
                return false;
            }
            wait = static_cast<DWORD>(static_cast<ULONGLONG>(timeoutMs) - passed);
        }
        ::MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

bool PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window would post to the calling thread's own queue, which no client reads.
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (::PostMessageW(window, message, wParam, lParam)) {
        return true;
    }
    SetLastError(static_cast<int>(::GetLastError()));
    return false;
}

}  // namespace clipwerk::platform
