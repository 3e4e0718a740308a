// One level of VT_BYREF|VT_VARIANT looked through, as automation clients pass variants so.
#pragma once

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

inline const VARIANT& Unwrap(const VARIANT& in) {
    if (in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal != nullptr) {
        return *in.pvarVal;
    }
    return in;
}

}  // namespace clipwerk::server
