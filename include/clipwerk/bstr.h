// Length-prefixed wide strings, as automation clients pass file names. On Windows they are
// oleaut32's (types.h brings them); the library's own serve the other systems.
#pragma once

#include "clipwerk/types.h"

#ifndef _WIN32
#ifdef __cplusplus
extern "C" {
#endif

CLIPWERK_API BSTR SysAllocString(const OLECHAR* psz);
CLIPWERK_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
CLIPWERK_API void SysFreeString(BSTR bstr);
CLIPWERK_API UINT SysStringLen(BSTR bstr);

#ifdef __cplusplus
}
#endif
#endif  // _WIN32
