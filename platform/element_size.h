// The size of one element of an automation array of `vt`, as the system's SAFEARRAYs hold it;
// 0 for a type that no array here holds. The arrays that Linux makes and those that dispatch
// reads are measured by this one table.
#pragma once

#include "clipwerk/clipwerk.h"

namespace clipwerk::platform {

inline ULONG ElementSizeOf(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

}  // namespace clipwerk::platform
