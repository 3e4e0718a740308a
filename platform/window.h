// Messages to the client's window: posted, never sent, so that a worker never waits for the
// client's message loop.
#pragma once

#include "clipwerk/types.h"

namespace clipwerk::platform {

// Posts (message, wParam, lParam) to `window`; false when the window is gone or its queue
// refuses the message.
bool PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace clipwerk::platform
