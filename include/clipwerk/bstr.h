// Length-prefixed wide strings, as automation clients pass file names.
#pragma once

#include "clipwerk/types.h"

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
