/*
 * Hands out class factories and passes object creation on to ClipwerkObject. A new factory starts
 * with one reference, which Create() gives to its caller; QueryInterface() adds another for each
 * interface it returns. References and server locks are counted apart, so releasing a factory does
 * not undo a LockServer(TRUE).
 */
#include "server/class_factory.h"

#include <new>

#include "server/allocation_seam.h"
#include "server/clipwerk_object.h"
#include "server/module_lock.h"

namespace clipwerk::server {

HRESULT ClassFactory::Create(IUnknown** factory) {
    *factory = nullptr;
    // The seam is asked first, so an injected failure takes the same path as a real shortage of
    // memory.
    ClassFactory* made = allocation_seam::Hit() ? nullptr : new (std::nothrow) ClassFactory();
    if (made == nullptr) {
        return E_OUTOFMEMORY;
    }
    *factory = made;
    return S_OK;
}

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
        *ppvObject = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() { return count_.AddRef(); }

ULONG ClassFactory::Release() {
    // Kept in a local because count_ is gone after `delete this`.
    ULONG left = 0;
    if (count_.Release(&left)) {
        delete this;
    }
    return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
    return ClipwerkObject::CreateInstance(pUnkOuter, riid, ppvObject);
}

// An unlock that no lock went before is the client's mistake: it is refused, and the objects
// that live keep the module.
HRESULT ClassFactory::LockServer(BOOL fLock) {
    if (fLock) {
        AddServerLock();
        return S_OK;
    }
    return DropServerLock() ? S_OK : E_UNEXPECTED;
}

}  // namespace clipwerk::server
