// The system's own handle of an open file, named by each backend, so that the interfaces can
// hold one without naming the system.
#pragma once

#if defined(_WIN32)
#include "platform/win32/native_handle.h"
#else
#include "platform/posix/native_handle.h"
#endif
