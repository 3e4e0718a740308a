// The creatable object: CClipwerk with its COM identity. IClipwerk and IDispatch resolve to the
// same pointer (the dual interface), and IUnknown is answered by the first of them.
#pragma once

#include <atomic>

#include "component/clipwerk.h"

namespace clipwerk::server {

class ClipwerkObject final : public component::CClipwerk {
public:
    ClipwerkObject();
    ~ClipwerkObject() override;

    // A new object with one reference, or E_OUTOFMEMORY.
    static HRESULT Create(ClipwerkObject** object);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, OLECHAR** rgszNames, UINT cNames,
                                            LCID lcid, DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

private:
    std::atomic<ULONG> references_{0};
};

}  // namespace clipwerk::server
