#include "server/dispatch_names.h"

#include "server/type_table.h"

namespace clipwerk::server {

namespace {

// Folds the 26 ASCII letters only: 'A' (65) becomes 'a' (97).
OLECHAR Fold(OLECHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<OLECHAR>(c + 32) : c; }

// Automation matches names without regard to case.
bool SameName(const OLECHAR* a, const OLECHAR* b) {
    // The end of b stops the loop too, because its zero differs from a non-zero *a.
    for (; *a != 0 && Fold(*a) == Fold(*b); ++a, ++b) {
    }
    return *a == 0 && *b == 0;
}

const MethodEntry* FindByName(const OLECHAR* name, std::span<const MethodEntry> among) {
    for (const MethodEntry& method : among) {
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

}  // namespace

HRESULT FindIDsOfNames(OLECHAR** rgszNames, UINT cNames, DISPID* pMemId,
                       std::span<const MethodEntry> among) {
    if (rgszNames == nullptr || pMemId == nullptr || cNames == 0) {
        return E_INVALIDARG;
    }
    const MethodEntry* method = FindByName(rgszNames[0], among);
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

}  // namespace clipwerk::server
