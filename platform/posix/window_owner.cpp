// The message windows here live in the process's own table, so only the broadcast handle that
// Windows clients know is foreign; it never names a window of the table.
#include <cstdint>

#include "platform/window.h"

namespace clipwerk::platform {

namespace {
constexpr uintptr_t kBroadcast = 0xFFFF;
}  // namespace

bool IsForeignWindow(HWND window) { return reinterpret_cast<uintptr_t>(window) == kBroadcast; }

}  // namespace clipwerk::platform
