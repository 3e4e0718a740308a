// Messages to the client's window: posted, never sent, so that a worker never waits for the
// client's message loop.
#pragma once

#include "clipwerk/types.h"

namespace clipwerk::platform {

// Posts (message, wParam, lParam) to `window`; false when the window is gone or its queue
// refuses the message.
bool PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// True for a window that the component must not address: the broadcast handle, which reaches
// every top-level window, or a live window that another process owns. A handle of no live
// window is none of these (a post to it fails).
bool IsForeignWindow(HWND window);

}  // namespace clipwerk::platform
