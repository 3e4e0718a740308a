// Messages to the client's window through PostMessageW: the client's windows are real on
// Windows, and a destroyed window's handle makes the post fail, as does a null one.
#include "platform/window.h"

#include <windows.h>

#include "platform/last_error.h"

namespace clipwerk::platform {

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
