#include "server/module_lock.h"

#include <atomic>

namespace clipwerk::server {

namespace {
std::atomic<long> g_locks{0};
}

void LockModule() { ++g_locks; }
void UnlockModule() { --g_locks; }
long ModuleLockCount() { return g_locks; }

}  // namespace clipwerk::server
