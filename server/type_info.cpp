#include "server/type_info.h"

#include <new>

#include "server/allocation_seam.h"
#include "server/dispatch_invoke.h"
#include "server/type_table.h"

namespace clipwerk::server {

namespace {

OLECHAR Fold(OLECHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<OLECHAR>(c + 32) : c; }

// Automation matches names without regard to case.
bool SameName(const OLECHAR* a, const OLECHAR* b) {
    for (; *a != 0 && Fold(*a) == Fold(*b); ++a, ++b) {
    }
    return *a == 0 && *b == 0;
}

const MethodEntry* FindByName(const OLECHAR* name) {
    for (const MethodEntry& method : Methods()) {
        if (name != nullptr && SameName(name, method.desc.name)) {
            return &method;
        }
    }
    return nullptr;
}

MEMBERID ParamPosition(const MethodEntry& method, const OLECHAR* name) {
    for (UINT i = 0; name != nullptr && i < method.desc.cParams; ++i) {
        if (SameName(name, method.desc.params[i].name)) {
            return static_cast<MEMBERID>(i);
        }
    }
    return DISPID_UNKNOWN;
}

// Allocates every requested string or none; E_OUTOFMEMORY leaves all outputs null.
HRESULT Documentation(const OLECHAR* name, const OLECHAR* help, BSTR* pName, BSTR* pDoc) {
    BSTR madeName = pName != nullptr ? SysAllocString(name) : nullptr;
    BSTR madeDoc = pDoc != nullptr ? SysAllocString(help) : nullptr;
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
    const bool failed =
        (pName != nullptr && madeName == nullptr) || (pDoc != nullptr && madeDoc == nullptr);
    return failed ? E_OUTOFMEMORY : S_OK;
}

}  // namespace

TypeInfo* TypeInfo::Create() {
    return allocation_seam::Hit() ? nullptr : new (std::nothrow) TypeInfo();
}

HRESULT TypeInfo::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClipwerkTypeInfo)) {
        *ppvObject = static_cast<IClipwerkTypeInfo*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG TypeInfo::AddRef() { return count_.AddRef(); }

ULONG TypeInfo::Release() {
    ULONG left = 0;
    if (count_.Release(&left)) {
        delete this;
    }
    return left;
}

HRESULT TypeInfo::GetTypeGuid(GUID* pguid) {
    if (pguid == nullptr) {
        return E_POINTER;
    }
    *pguid = IID_IClipwerk;
    return S_OK;
}

HRESULT TypeInfo::GetFuncCount(UINT* pcFuncs) {
    if (pcFuncs == nullptr) {
        return E_POINTER;
    }
    *pcFuncs = static_cast<UINT>(Methods().size());
    return S_OK;
}

HRESULT TypeInfo::GetFuncDesc(UINT index, const ClipwerkFuncDesc** ppFuncDesc) {
    if (ppFuncDesc == nullptr) {
        return E_POINTER;
    }
    *ppFuncDesc = nullptr;
    if (index >= Methods().size()) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *ppFuncDesc = &Methods()[index].desc;
    return S_OK;
}

HRESULT TypeInfo::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
    if (rgBstrNames == nullptr || pcNames == nullptr) {
        return E_POINTER;
    }
    *pcNames = 0;
    const MethodEntry* method = FindMethod(memid);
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
    if (rgszNames == nullptr || pMemId == nullptr || cNames == 0) {
        return E_INVALIDARG;
    }
    const MethodEntry* method = FindByName(rgszNames[0]);
    HRESULT result = S_OK;
    for (UINT i = 0; i < cNames; ++i) {
        if (method == nullptr) {
            pMemId[i] = DISPID_UNKNOWN;
        } else {
            pMemId[i] = i == 0 ? method->desc.memid : ParamPosition(*method, rgszNames[i]);
        }
        if (pMemId[i] == DISPID_UNKNOWN) {
            result = DISP_E_UNKNOWNNAME;
        }
    }
    return result;
}

HRESULT TypeInfo::Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    if (pvInstance == nullptr) {
        return E_INVALIDARG;
    }
    return InvokeMethod(static_cast<IClipwerk*>(pvInstance), memid, wFlags, pDispParams, pVarResult,
                        pExcepInfo, puArgErr);
}

HRESULT TypeInfo::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                   DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
    const OLECHAR* name = Library().interfaceName;
    const OLECHAR* help = Library().interfaceHelp;
    if (memid != MEMBERID_NIL) {
        const MethodEntry* method = FindMethod(memid);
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

}  // namespace clipwerk::server
