// Message windows: a window handle names a queue of posted (message, wParam, lParam) triples.
// Posting never blocks; the owner takes messages with a timeout or waits on the window's file
// descriptor in its own poll() loop. On Windows the client's windows are real ones and MSG and
// PostMessage are the system's (types.h brings them); these stand-ins serve the other systems.
#pragma once

#include "clipwerk/types.h"

#ifndef _WIN32
#ifdef __cplusplus
extern "C" {
#endif

typedef struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
} MSG;

CLIPWERK_API HWND ClipwerkCreateWindow(void);
// Destroys the window; messages still queued are dropped. FALSE for a handle that is not live.
CLIPWERK_API BOOL ClipwerkDestroyWindow(HWND hwnd);
// FALSE, without harm, when hwnd is not a live window.
CLIPWERK_API BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// 1: a message was taken; 0: none arrived within timeoutMs (negative waits for ever);
// -1: hwnd is not a live window.
CLIPWERK_API int ClipwerkGetMessage(HWND hwnd, MSG* msg, int timeoutMs);
// A descriptor that polls readable while messages are queued; -1 for a handle that is not live.
CLIPWERK_API int ClipwerkWindowFd(HWND hwnd);

#ifdef __cplusplus
}
#endif
#endif  // _WIN32
