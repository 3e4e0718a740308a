// Variants as a dispatch client builds its arguments: one of each type the tests pass.
#pragma once

#include <cstdint>

#include "clipwerk/clipwerk.h"

namespace clipwerk::test {

inline VARIANT V(VARTYPE vt) {
    VARIANT v{};
    v.vt = vt;
    return v;
}
inline VARIANT I4(LONG value) {
    VARIANT v = V(VT_I4);
    v.lVal = value;
    return v;
}
inline VARIANT I8(int64_t value) {
    VARIANT v = V(VT_I8);
    v.llVal = value;
    return v;
}
inline VARIANT R8(double value) {
    VARIANT v = V(VT_R8);
    v.dblVal = value;
    return v;
}
inline VARIANT Ui2(USHORT value) {
    VARIANT v = V(VT_UI2);
    v.uiVal = value;
    return v;
}
inline VARIANT Str(BSTR value) {
    VARIANT v = V(VT_BSTR);
    v.bstrVal = value;
    return v;
}
inline VARIANT Ref(VARTYPE vt, void* pointer) {
    VARIANT v = V(static_cast<VARTYPE>(VT_BYREF | vt));
    v.byref = pointer;
    return v;
}

}  // namespace clipwerk::test
