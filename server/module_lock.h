// The module's lock count: every live object and every server lock holds one, and the library
// may be unloaded only at zero.
#pragma once

namespace clipwerk::server {

void LockModule();
// Never takes the count below zero.
void UnlockModule();
long ModuleLockCount();

// A client's server lock (IClassFactory::LockServer), which holds the module as an object does.
// The server locks are counted apart, so that an unlock without its lock is refused (false,
// nothing changes) instead of taking the share of a live object.
void AddServerLock();
bool DropServerLock();

}  // namespace clipwerk::server
