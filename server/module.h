// The module object: one per process. It holds the object map (one class, then the empty
// entry that ends it), the critical section that guards the first creation of the class
// factory and of each interface's type information, and those caches. The lock count lives in
// module_lock.h.
#pragma once

#include "clipwerk/clipwerk.h"
#include "server/type_info.h"

namespace clipwerk::server {

struct ObjectMapEntry {
    const CLSID* clsid;
    // Runs the class's registrar script in register (true) or unregister mode.
    HRESULT (*updateRegistry)(bool registering);
    // Makes the class factory; the map caches it.
    HRESULT (*createClassObject)(IUnknown** factory);
    // Makes an instance, plain or aggregated into pUnkOuter.
    HRESULT (*createInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppv);
    IUnknown* cachedFactory;
};

// The class factory of `rclsid`, made once, asked for `riid`.
HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// The object map, ended by an entry whose clsid is null.
ObjectMapEntry* ObjectMap();
// The cached type information of the dual interface `iid` with one more reference for the
// caller; TYPE_E_ELEMENTNOTFOUND for an interface the library does not describe.
HRESULT GetTypeInfo(REFIID iid, ServedTypeInfo** ppTInfo);

}  // namespace clipwerk::server
