// Rich errors: a failing method of IClipwerk leaves an error object on the calling thread whose
// description names the cause, and the object says so through ISupportErrorInfo. On Windows the
// interfaces and SetErrorInfo/GetErrorInfo are the system's (types.h brings them); the
// stand-ins below serve the other systems.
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

struct ISupportErrorInfo : IUnknown {
    // S_OK when methods of `riid` leave an error object on failure, S_FALSE otherwise.
    virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

extern "C" CLIPWERK_API const IID IID_IErrorInfo;
extern "C" CLIPWERK_API const IID IID_ISupportErrorInfo;

extern "C" {
// The calling thread's error object: SetErrorInfo replaces it (null clears it) and takes a
// reference; GetErrorInfo hands it over and clears it, S_FALSE with null when there is none.
// dwReserved must be 0.
CLIPWERK_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
CLIPWERK_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
}
#endif  // _WIN32
