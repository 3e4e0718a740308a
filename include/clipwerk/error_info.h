// Rich errors: a failing method of IClipwerk leaves an error object on the calling thread whose
// description names the cause, and the object says so through ISupportErrorInfo. On Windows the
// interfaces, CreateErrorInfo and SetErrorInfo/GetErrorInfo are the system's (types.h brings
// them); the stand-ins below serve the other systems.
#pragma once

#include "clipwerk/types.h"
#include "clipwerk/unknown.h"

#ifndef _WIN32
struct IErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

// How an error object is filled in before it is handed on as an IErrorInfo. The strings are
// copied, up to their NUL.
struct ICreateErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSource(OLECHAR* szSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(OLECHAR* szDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpFile(OLECHAR* szHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
    // S_OK when methods of `riid` leave an error object on failure, S_FALSE otherwise.
    virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

extern "C" CLIPWERK_API const IID IID_IErrorInfo;
extern "C" CLIPWERK_API const IID IID_ISupportErrorInfo;
extern "C" CLIPWERK_API const IID IID_ICreateErrorInfo;

extern "C" {
// The calling thread's error object: SetErrorInfo replaces it (null clears it) and takes a
// reference; GetErrorInfo hands it over and clears it, S_FALSE with null when there is none.
// dwReserved must be 0.
CLIPWERK_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
CLIPWERK_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
// A new, empty error object (its GUID null, its strings none) that answers for IErrorInfo as
// well; E_POINTER for a null pointer, E_OUTOFMEMORY when it cannot be made.
CLIPWERK_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
}
#endif  // _WIN32
