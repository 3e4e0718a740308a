// Detached worker threads.
#pragma once

namespace clipwerk::platform {

using ThreadProc = void (*)(void* argument);

// Starts a detached thread running proc(argument); false when it cannot be created.
bool StartDetachedThread(ThreadProc proc, void* argument);

}  // namespace clipwerk::platform
