/*
 * Keeps two atomic counts, one for everything that holds the module and one for the clients'
 * server locks. A server lock raises both, and dropping it lowers the total only if its own count
 * could go down.
 */
#include "server/module_lock.h"

#include <atomic>

namespace clipwerk::server {

namespace {

std::atomic<long> g_locks{0};
std::atomic<long> g_serverLocks{0};

// One less, unless the count is already at zero; false then.
bool DecrementAboveZero(std::atomic<long>& count) {
    long now = count.load();
    while (now > 0) {
        // A failed exchange reloads now, so the loop tests the fresh value against zero before it
        // tries again.
        if (count.compare_exchange_weak(now, now - 1)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void LockModule() { ++g_locks; }
void UnlockModule() { DecrementAboveZero(g_locks); }
long ModuleLockCount() { return g_locks; }

void AddServerLock() {
    ++g_serverLocks;
    LockModule();
}

bool DropServerLock() {
    if (!DecrementAboveZero(g_serverLocks)) {
        return false;
    }
    UnlockModule();
    return true;
}

}  // namespace clipwerk::server
