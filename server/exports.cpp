// The in-process server's exports.
#include "clipwerk/clipwerk.h"
#include "server/module.h"
#include "server/module_lock.h"
#include "server/typelib_registration.h"

namespace {

using namespace clipwerk::server;

// Stops at the first failure and leaves the entries before it updated. The type library comes
// last, once the script of each class has gone through.
HRESULT UpdateAll(bool registering) {
    for (ObjectMapEntry* entry = ObjectMap(); entry->clsid != nullptr; ++entry) {
        const HRESULT updated = entry->updateRegistry(registering);
        if (FAILED(updated)) {
            return updated;
        }
    }
    return registering ? RegisterTypeLibrary() : UnregisterTypeLibrary();
}

}  // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return GetClassObject(rclsid, riid, ppv);
}

// S_FALSE asks COM to keep the library loaded while an object or a server lock still counts.
HRESULT DllCanUnloadNow(void) { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT DllRegisterServer(void) { return UpdateAll(true); }

HRESULT DllUnregisterServer(void) { return UpdateAll(false); }

}  // extern "C"
