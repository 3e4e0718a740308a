// Events: the object is an event source. Clients find its one connection point through
// IConnectionPointContainer and the events interface through IProvideClassInfo2, and advise a
// sink that the object calls through IDispatch::Invoke. Script handlers are looked up through
// IDispatchEx where they offer it. On Windows these are the system's declarations; the
// stand-ins below serve the other systems.
#pragma once

#include "clipwerk/types.h"
#include "clipwerk/unknown.h"

#ifdef _WIN32
#include <dispex.h>
#include <ocidl.h>
#include <olectl.h>
// The system's libraries leave it undefined: it is taken from the interface's declaration.
#define CLIPWERK_IID_IDISPATCHEX __uuidof(IDispatchEx)
#else
#define CLIPWERK_IID_IDISPATCHEX IID_IDispatchEx

#define DISPID_VALUE 0
#define CONNECT_E_NOCONNECTION CW_HRESULT(0x80040200u)
#define CONNECT_E_ADVISELIMIT CW_HRESULT(0x80040201u)
#define CONNECT_E_CANNOTCONNECT CW_HRESULT(0x80040202u)
#define fdexNameCaseSensitive 0x00000001L
#define fdexNameCaseInsensitive 0x00000008L

typedef struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
} CONNECTDATA;

struct IConnectionPointContainer;

// The enumerators hand out references that the caller releases.
struct IEnumConnections : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, CONNECTDATA* rgcd,
                                           ULONG* pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** ppEnum) = 0;

protected:
    ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, IConnectionPoint** ppCP,
                                           ULONG* pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** ppEnum) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

enum tagGUIDKIND { GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1 };

// GetClassInfo describes the class with the library's own type information (see unknown.h).
struct IProvideClassInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassInfo(IClipwerkTypeInfo** ppTI) = 0;

protected:
    ~IProvideClassInfo() = default;
};

struct IProvideClassInfo2 : IProvideClassInfo {
    virtual HRESULT STDMETHODCALLTYPE GetGUID(DWORD dwGuidKind, GUID* pGUID) = 0;

protected:
    ~IProvideClassInfo2() = default;
};

struct IServiceProvider;

// Only GetDispID is called; the other slots keep the system's layout.
struct IDispatchEx : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetDispID(BSTR bstrName, DWORD grfdex, DISPID* pid) = 0;
    virtual HRESULT STDMETHODCALLTYPE InvokeEx(DISPID id, LCID lcid, WORD wFlags, DISPPARAMS* pdp,
                                               VARIANT* pvarRes, EXCEPINFO* pei,
                                               IServiceProvider* pspCaller) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteMemberByName(BSTR bstrName, DWORD grfdex) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteMemberByDispID(DISPID id) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMemberProperties(DISPID id, DWORD grfdexFetch,
                                                          DWORD* pgrfdex) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMemberName(DISPID id, BSTR* pbstrName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNextDispID(DWORD grfdex, DISPID id, DISPID* pid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNameSpaceParent(IUnknown** ppunk) = 0;

protected:
    ~IDispatchEx() = default;
};

extern "C" CLIPWERK_API const IID IID_IConnectionPointContainer;
extern "C" CLIPWERK_API const IID IID_IConnectionPoint;
extern "C" CLIPWERK_API const IID IID_IEnumConnections;
extern "C" CLIPWERK_API const IID IID_IEnumConnectionPoints;
extern "C" CLIPWERK_API const IID IID_IProvideClassInfo;
extern "C" CLIPWERK_API const IID IID_IProvideClassInfo2;
extern "C" CLIPWERK_API const IID IID_IDispatchEx;

#endif  // _WIN32
