// What dispatch reads of a variant before it takes a value from it: one level of
// VT_BYREF|VT_VARIANT looked through, as automation clients pass variants so, and an array's own
// type checked against the type its variant names, so that no element is read as what it is not.
#pragma once

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

inline const VARIANT& Unwrap(const VARIANT& in) {
    if (in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal != nullptr) {
        return *in.pvarVal;
    }
    return in;
}

// S_OK when `array` holds elements of `vt` as its variant says; DISP_E_TYPEMISMATCH when it
// says it holds another type; E_INVALIDARG when its features contradict themselves or the type
// (a list of strings that its destruction would not free as strings, or the reverse).
inline HRESULT CheckArrayType(SAFEARRAY* array, VARTYPE vt) {
    VARTYPE own = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &own))) {
        return E_INVALIDARG;
    }
    if (own != vt) {
        return DISP_E_TYPEMISMATCH;
    }
    constexpr USHORT kKinds = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;
    const USHORT expected = vt == VT_BSTR ? FADF_BSTR : vt == VT_VARIANT ? FADF_VARIANT : 0;
    const USHORT kinds = array->fFeatures & kKinds;
    if (kinds != expected || (array->fFeatures & (FADF_RECORD | FADF_HAVEIID)) != 0) {
        return E_INVALIDARG;
    }
    return S_OK;
}

}  // namespace clipwerk::server
