// Arrays and variants as automation clients pass them: a script's Array(...) of file names or
// lengths arrives as a SAFEARRAY. On Windows they are oleaut32's (types.h brings them); the
// library's own serve the other systems, with the system's names and meaning.
#pragma once

#include "clipwerk/unknown.h"

#ifndef _WIN32
#ifdef __cplusplus
extern "C" {
#endif

// A one-dimensional array of `cElements` zeroed elements of type `vt`, indexed from `lLbound`:
// the integer types, VT_R4, VT_R8, VT_BSTR and VT_VARIANT. Null for another type or when it
// cannot be allocated.
CLIPWERK_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Frees the array and what its elements own (strings, variants); DISP_E_ARRAYISLOCKED while its
// data is accessed. A null array is S_OK.
CLIPWERK_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
CLIPWERK_API UINT SafeArrayGetDim(SAFEARRAY* psa);
CLIPWERK_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
CLIPWERK_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// Bounds of dimension nDim, counted from 1; DISP_E_BADINDEX for one the array does not have.
CLIPWERK_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
CLIPWERK_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
// The first element, with the array locked until the matching SafeArrayUnaccessData.
CLIPWERK_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
CLIPWERK_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

CLIPWERK_API void VariantInit(VARIANT* pvarg);
// Frees what the variant owns (a string, an array) and leaves it VT_EMPTY; by-reference values
// belong to the caller and are left alone.
CLIPWERK_API HRESULT VariantClear(VARIANT* pvarg);
// Converts *pvarSrc (by value or by reference) to the integer type `vt` (VT_I1 to VT_UI4, VT_INT,
// VT_UINT, VT_I8) into *pvargDest, which is cleared first and may be the source itself. Text
// reads as a number, VT_EMPTY as 0, a fraction rounds to the nearest integer and a half to the
// even one; DISP_E_OVERFLOW for a value outside `vt`, DISP_E_TYPEMISMATCH for a source that
// holds no number or another target type. wFlags is ignored.
CLIPWERK_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                       USHORT wFlags, VARTYPE vt);

#ifdef __cplusplus
}
#endif
#endif  // _WIN32
