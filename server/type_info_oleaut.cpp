// The type information of IClipwerk on Windows: the system's ITypeInfo, which oleaut32 makes from
// a description of the dispatch interface built once from the library's type table.
#include <array>
#include <new>

#include "server/allocation_seam.h"
#include "server/type_info.h"
#include "server/type_table.h"

namespace clipwerk::server {

namespace {

constexpr size_t kMaxMethods = 16;
constexpr size_t kMaxParams = 64;

// The description that CreateDispTypeInfo reads; it lives as long as the module.
struct Description {
    std::array<METHODDATA, kMaxMethods> methods{};
    std::array<PARAMDATA, kMaxParams> params{};
    INTERFACEDATA data{};
};

// False when the table outgrows the arrays, which a build of the library would show at once.
bool Describe(Description* out) {
    size_t nextParam = 0;
    UINT count = 0;
    for (const MethodEntry& method : Methods()) {
        if (count == kMaxMethods || nextParam + method.desc.cParams > kMaxParams) {
            return false;
        }
        METHODDATA& entry = out->methods[count++];
        entry.szName = const_cast<OLECHAR*>(method.desc.name);
        entry.ppdata = &out->params[nextParam];
        entry.dispid = method.desc.memid;
        entry.iMeth = method.desc.slot;
        entry.cc = CC_STDCALL;
        entry.cArgs = method.desc.cParams;
        entry.wFlags = DISPATCH_METHOD;
        entry.vtReturn = VT_HRESULT;
        for (UINT i = 0; i < method.desc.cParams; ++i) {
            PARAMDATA& param = out->params[nextParam++];
            param.szName = const_cast<OLECHAR*>(method.desc.params[i].name);
            param.vt = method.desc.params[i].vt;
        }
    }
    out->data.pmethdata = out->methods.data();
    out->data.cMembers = count;
    return true;
}

// oleaut32 describes the interface as the one interface of a class; clients ask the object for
// the interface's own description.
HRESULT InterfaceOf(ITypeInfo* coclass, ITypeInfo** made) {
    HREFTYPE reference = 0;
    HRESULT hr = coclass->GetRefTypeOfImplType(0, &reference);
    if (SUCCEEDED(hr)) {
        hr = coclass->GetRefTypeInfo(reference, made);
    }
    coclass->Release();
    return hr;
}

}  // namespace

HRESULT MakeTypeInfo(ServedTypeInfo** made) {
    *made = nullptr;
    static Description description;
    static const bool described = Describe(&description);
    if (!described) {
        return E_UNEXPECTED;
    }
    if (allocation_seam::Hit()) {
        return E_OUTOFMEMORY;
    }
    ITypeInfo* coclass = nullptr;
    const HRESULT created = ::CreateDispTypeInfo(&description.data, LOCALE_NEUTRAL, &coclass);
    if (FAILED(created)) {
        return created;
    }
    return InterfaceOf(coclass, made);
}

}  // namespace clipwerk::server
