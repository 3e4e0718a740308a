// The class factory of Clipwerk, cached in the object map: it makes plain and aggregated
// objects, and its server lock holds the module.
#pragma once

#include "clipwerk/clipwerk.h"
#include "server/cached_unknown.h"

namespace clipwerk::server {

class ClassFactory final : public IClassFactory {
public:
    // A new factory with the cache's one reference, or E_OUTOFMEMORY.
    static HRESULT Create(IUnknown** factory);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                             void** ppvObject) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

private:
    ClassFactory() = default;
    ~ClassFactory() = default;

    CachedCount count_;
};

}  // namespace clipwerk::server
