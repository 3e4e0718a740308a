// The module's lock count: every live object and every server lock holds one, and the library
// may be unloaded only at zero.
#pragma once

namespace clipwerk::server {

void LockModule();
void UnlockModule();
long ModuleLockCount();

}  // namespace clipwerk::server
