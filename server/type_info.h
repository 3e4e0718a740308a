// The type information of IClipwerk, made from the library's type table. One instance is
// cached by the module; IDispatch on the object goes through it.
#pragma once

#include "clipwerk/clipwerk.h"
#include "server/cached_unknown.h"

namespace clipwerk::server {

class TypeInfo final : public IClipwerkTypeInfo {
public:
    // A new instance with the cache's one reference, or null when memory is short.
    static TypeInfo* Create();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeGuid(GUID* pguid) override;
    HRESULT STDMETHODCALLTYPE GetFuncCount(UINT* pcFuncs) override;
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, const ClipwerkFuncDesc** ppFuncDesc) override;
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                       UINT* pcNames) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(OLECHAR** rgszNames, UINT cNames,
                                            MEMBERID* pMemId) override;
    HRESULT STDMETHODCALLTYPE Invoke(void* pvInstance, MEMBERID memid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName,
                                               BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                               BSTR* pBstrHelpFile) override;

private:
    TypeInfo() = default;
    ~TypeInfo() = default;

    CachedCount count_;
};

}  // namespace clipwerk::server
