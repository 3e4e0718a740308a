#include "server/type_info.h"

#include <new>

#include "server/allocation_seam.h"
#include "server/cached_unknown.h"
#include "server/dispatch_invoke.h"
#include "server/dispatch_names.h"
#include "server/type_table.h"

namespace clipwerk::server {

// The library's own type information of one dual interface, over the type table.
class TypeInfo final : public IClipwerkTypeInfo {
public:
    explicit TypeInfo(const InterfaceEntry& described) : described_(described) {}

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
    // Private, so that the object can end only through Release and never on the stack or by a
    // delete from outside.
    ~TypeInfo() = default;

    std::span<const MethodEntry> methods() const { return MethodsOf(described_); }
    const MethodEntry* find(MEMBERID memid, WORD wFlags = DISPATCH_PROPERTYGET) const {
        return FindMethod(memid, wFlags, methods());
    }

    const InterfaceEntry& described_;
    CachedCount count_;
};

namespace {

// Allocates every requested string or none; E_OUTOFMEMORY leaves all outputs null.
HRESULT Documentation(const OLECHAR* name, const OLECHAR* help, BSTR* pName, BSTR* pDoc) {
    BSTR madeName = pName != nullptr ? SysAllocString(name) : nullptr;
    BSTR madeDoc = pDoc != nullptr ? SysAllocString(help) : nullptr;
    // One failed allocation undoes the other, so a caller never gets half a result. A string that
    // was not requested is null too but counts as no failure, hence the test of the output pointer
    // beside each string. SysFreeString accepts null.
    if ((pName != nullptr && madeName == nullptr) || (pDoc != nullptr && madeDoc == nullptr)) {
        SysFreeString(madeName);
        SysFreeString(madeDoc);
        madeName = madeDoc = nullptr;
    }
    if (pName != nullptr) {
        *pName = madeName;
    }
    if (pDoc != nullptr) {
        *pDoc = madeDoc;
    }
    // Still right after the reset above: a failure leaves at least one requested string null.
    const bool failed =
        (pName != nullptr && madeName == nullptr) || (pDoc != nullptr && madeDoc == nullptr);
    return failed ? E_OUTOFMEMORY : S_OK;
}

}  // namespace

HRESULT MakeTypeInfo(const InterfaceEntry& described, ServedTypeInfo** made) {
    *made = allocation_seam::Hit() ? nullptr : new (std::nothrow) TypeInfo(described);
    return *made == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT TypeInfo::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClipwerkTypeInfo)) {
        *ppvObject = static_cast<IClipwerkTypeInfo*>(this);
        // The caller receives a reference of its own and has to release it.
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG TypeInfo::AddRef() { return count_.AddRef(); }

ULONG TypeInfo::Release() {
    ULONG left = 0;
    // The remaining count goes into a local variable because count_ is gone once the object has
    // deleted itself.
    if (count_.Release(&left)) {
        delete this;
    }
    return left;
}

HRESULT TypeInfo::GetTypeGuid(GUID* pguid) {
    if (pguid == nullptr) {
        return E_POINTER;
    }
    *pguid = *described_.iid;
    return S_OK;
}

HRESULT TypeInfo::GetFuncCount(UINT* pcFuncs) {
    if (pcFuncs == nullptr) {
        return E_POINTER;
    }
    *pcFuncs = static_cast<UINT>(methods().size());
    return S_OK;
}

HRESULT TypeInfo::GetFuncDesc(UINT index, const ClipwerkFuncDesc** ppFuncDesc) {
    if (ppFuncDesc == nullptr) {
        return E_POINTER;
    }
    *ppFuncDesc = nullptr;
    if (index >= methods().size()) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *ppFuncDesc = &methods()[index].desc;
    return S_OK;
}

HRESULT TypeInfo::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
    if (rgBstrNames == nullptr || pcNames == nullptr) {
        return E_POINTER;
    }
    *pcNames = 0;
    const MethodEntry* method = find(memid);
    if (method == nullptr) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    for (UINT i = 0; i < cMaxNames && i <= method->desc.cParams; ++i) {
        const OLECHAR* name = i == 0 ? method->desc.name : method->desc.params[i - 1].name;
        rgBstrNames[i] = SysAllocString(name);
        if (rgBstrNames[i] == nullptr) {
            for (UINT j = 0; j < i; ++j) {
                SysFreeString(rgBstrNames[j]);
                rgBstrNames[j] = nullptr;
            }
            return E_OUTOFMEMORY;
        }
        *pcNames = i + 1;
    }
    return S_OK;
}

HRESULT TypeInfo::GetIDsOfNames(OLECHAR** rgszNames, UINT cNames, MEMBERID* pMemId) {
    return FindIDsOfNames(rgszNames, cNames, pMemId, methods());
}

HRESULT TypeInfo::Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    if (pvInstance == nullptr) {
        return E_INVALIDARG;
    }
    // Only the members of the interface described; the instance is reached through its IClipwerk.
    if (find(memid, wFlags) == nullptr) {
        return DISP_E_MEMBERNOTFOUND;
    }
    void* reached = nullptr;
    if (FAILED(static_cast<IUnknown*>(pvInstance)->QueryInterface(IID_IClipwerk, &reached))) {
        return E_INVALIDARG;
    }
    auto* object = static_cast<IClipwerk*>(reached);
    const HRESULT hr = InvokeMethod(TargetsOf(object), memid, wFlags, pDispParams, pVarResult,
                                    pExcepInfo, puArgErr);
    object->Release();
    return hr;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                   DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
    const OLECHAR* name = described_.name;
    const OLECHAR* help = described_.help;
    if (memid != MEMBERID_NIL) {
        const MethodEntry* method = find(memid);
        if (method == nullptr) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        name = method->desc.name;
        help = method->desc.helpString;
    }
    if (pdwHelpContext != nullptr) {
        *pdwHelpContext = 0;
    }
    if (pBstrHelpFile != nullptr) {
        *pBstrHelpFile = nullptr;  // the library ships no help file
    }
    return Documentation(name, help, pBstrName, pBstrDocString);
}

HRESULT LoadClassTypeInfo(ServedTypeInfo** made) {
    *made = nullptr;
    return E_NOTIMPL;
}

}  // namespace clipwerk::server
