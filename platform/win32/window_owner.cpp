// Whose window a handle names, from the window manager: the process that created it.
#include <windows.h>

#include "platform/window.h"

namespace clipwerk::platform {

bool IsForeignWindow(HWND window) {
    if (window == HWND_BROADCAST) {
        return true;
    }
    DWORD process = 0;
    if (::GetWindowThreadProcessId(window, &process) == 0) {
        return false;  // no live window
    }
    return process != ::GetCurrentProcessId();
}

}  // namespace clipwerk::platform
