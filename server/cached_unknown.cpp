/*
 * Changes the module lock only when the count crosses between one and two, because the first
 * reference is the cache's own.
 */
#include "server/cached_unknown.h"

#include "server/module_lock.h"

namespace clipwerk::server {

ULONG CachedCount::AddRef() {
    const ULONG now = ++references_;
    if (now == 2) {
        LockModule();
    }
    return now;
}

bool CachedCount::Release(ULONG* left) {
    *left = --references_;
    if (*left == 1) {
        UnlockModule();
    }
    return *left == 0;
}

}  // namespace clipwerk::server
