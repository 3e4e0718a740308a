// Messages to the client's window: posted, never sent, so that a worker never waits for the
// client's message loop. And the object's own hidden window, whose messages are handled on the
// thread that made it.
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

namespace clipwerk::platform {

// What a handler window calls with the messages posted to it, on the thread that made it.
class WindowHandler {
public:
    virtual void HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The window is gone and calls nothing any more: the handler may be freed.
    virtual void WindowGone() = 0;

protected:
    ~WindowHandler() = default;
};

// A hidden window of the calling thread whose posted messages, numbered kFirstHandledMessage
// and up, reach `handler` on that thread as the thread dispatches its messages; null when none
// can be made.
inline constexpr UINT kFirstHandledMessage = 0x0400;
HWND CreateHandlerWindow(WindowHandler* handler);
// From any thread. On the window's own thread, or where the system lets any thread end it, the
// handler is called no more once WindowGone has been called; messages already posted may reach
// it until then. On Windows, from another thread, the window is cut from the handler at once
// and ends when its thread next dispatches: WindowGone is not called, since a call that has
// just begun on that thread may still reach the handler, which must therefore stay valid.
void DestroyHandlerWindow(HWND window);
// Dispatches the calling thread's messages (those of every window it owns, on Windows; those
// of `window` elsewhere) until done(context) holds, checked before each wait, or timeoutMs
// has passed (negative: no limit). Returns done(context).
bool DispatchMessagesUntil(HWND window, int timeoutMs, bool (*done)(void*), void* context);

}  // namespace clipwerk::platform
