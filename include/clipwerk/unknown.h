// The COM base interfaces in their binary layout: one virtual table per interface, slots in the
// order declared, every method returning an HRESULT unless it counts references. On Windows they
// are the system's (types.h brings them); the stand-ins below serve the other systems.
#pragma once

#include "clipwerk/types.h"

#ifndef _WIN32

#define STDMETHODCALLTYPE

typedef uint16_t VARTYPE;
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_USERDEFINED = 29,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// A counted array of automation values, as the system lays it out: cDims bounds follow the
// header, pvData points at the first element.
typedef struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
} SAFEARRAYBOUND;

typedef struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY;

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

typedef int16_t VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

struct IUnknown;
struct IDispatch;

typedef struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        int64_t llVal;
        uint64_t ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        SHORT iVal;
        USHORT uiVal;
        int8_t cVal;
        BYTE bVal;
        int16_t boolVal;
        float fltVal;
        double dblVal;
        HRESULT scode;
        BSTR bstrVal;
        SAFEARRAY* parray;
        struct IUnknown* punkVal;
        struct IDispatch* pdispVal;
        void* byref;
        BSTR* pbstrVal;
        ULONG* pulVal;
        USHORT* puiVal;
        LONG* plVal;
        UINT* puintVal;
        SHORT* piVal;
        double* pdblVal;
        SAFEARRAY** pparray;
        struct VARIANT* pvarVal;
        struct IDispatch** ppdispVal;
    };
} VARIANT;
typedef VARIANT VARIANTARG;

typedef struct DISPPARAMS {
    VARIANTARG* rgvarg;  // the arguments in reverse order, the last one first
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(struct EXCEPINFO*);
    HRESULT scode;
} EXCEPINFO;

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPID_UNKNOWN (-1)
// The named argument that carries the value of a property put.
#define DISPID_PROPERTYPUT (-3)

#define DISP_E_UNKNOWNINTERFACE CW_HRESULT(0x80020001u)
#define DISP_E_MEMBERNOTFOUND CW_HRESULT(0x80020003u)
#define DISP_E_PARAMNOTFOUND CW_HRESULT(0x80020004u)
#define DISP_E_TYPEMISMATCH CW_HRESULT(0x80020005u)
#define DISP_E_UNKNOWNNAME CW_HRESULT(0x80020006u)
#define DISP_E_NONAMEDARGS CW_HRESULT(0x80020007u)
#define DISP_E_BADVARTYPE CW_HRESULT(0x80020008u)
#define DISP_E_EXCEPTION CW_HRESULT(0x80020009u)
#define DISP_E_OVERFLOW CW_HRESULT(0x8002000Au)
#define DISP_E_BADINDEX CW_HRESULT(0x8002000Bu)
#define DISP_E_ARRAYISLOCKED CW_HRESULT(0x8002000Du)
#define DISP_E_BADPARAMCOUNT CW_HRESULT(0x8002000Eu)
#define TYPE_E_ELEMENTNOTFOUND CW_HRESULT(0x8002802Bu)

struct IClipwerkTypeInfo;

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IDispatch : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid,
                                                  IClipwerkTypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, OLECHAR** rgszNames, UINT cNames,
                                                    LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid,
                                             WORD wFlags, DISPPARAMS* pDispParams,
                                             VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                             UINT* puArgErr) = 0;

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                     void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

#endif  // _WIN32

// A member of the type information: a DISPID, or MEMBERID_NIL for the interface itself.
#ifndef _WIN32
typedef DISPID MEMBERID;
#define MEMBERID_NIL DISPID_UNKNOWN
#endif

// One parameter of a method as the type information describes it: its name, its type as
// declared ("unsigned long*") and the variant type an automation client passes for it.
typedef struct ClipwerkParamDesc {
    const OLECHAR* name;
    const OLECHAR* typeName;
    VARTYPE vt;
} ClipwerkParamDesc;

// One method: its DISPID, its virtual-table slot (counted from QueryInterface = 0), its name,
// help string and parameters in order, and whether it is a method or a property's get or put.
// Every method returns an HRESULT.
typedef struct ClipwerkFuncDesc {
    MEMBERID memid;
    UINT slot;
    const OLECHAR* name;
    const OLECHAR* helpString;
    UINT cParams;
    const ClipwerkParamDesc* params;
    WORD invkind;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
} ClipwerkFuncDesc;

#ifndef _WIN32
// The type information of one dispatch interface. This is the library's own small interface,
// not the system's ITypeInfo: it has its own name and identifier, so that no client that asks
// for the system's layout ever receives this one, and it never meets the system's declaration.
// GetNames, GetIDsOfNames, Invoke and GetDocumentation keep the system's signatures and meaning.
struct IClipwerkTypeInfo : IUnknown {
    // The identifier of the interface described.
    virtual HRESULT STDMETHODCALLTYPE GetTypeGuid(GUID* pguid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFuncCount(UINT* pcFuncs) = 0;
    // The description stays valid as long as the type information lives; nothing to release.
    virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index,
                                                  const ClipwerkFuncDesc** ppFuncDesc) = 0;
    // The method's name, then its parameters' names; *pcNames tells how many were written.
    virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                               UINT* pcNames) = 0;
    // A method name, then names of its parameters (their positions from 0), without regard to case.
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(OLECHAR** rgszNames, UINT cNames,
                                                    MEMBERID* pMemId) = 0;
    // Calls method `memid` of `pvInstance` (an interface pointer of the type described).
    virtual HRESULT STDMETHODCALLTYPE Invoke(void* pvInstance, MEMBERID memid, WORD wFlags,
                                             DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                             EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
    // Name and help string of a method, or of the interface for MEMBERID_NIL. Any out-pointer
    // may be null; the strings are the caller's to free.
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName,
                                                       BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                                       BSTR* pBstrHelpFile) = 0;

protected:
    ~IClipwerkTypeInfo() = default;
};

extern "C" CLIPWERK_API const IID IID_IClipwerkTypeInfo;

extern "C" CLIPWERK_API const IID IID_IUnknown;
extern "C" CLIPWERK_API const IID IID_IDispatch;
extern "C" CLIPWERK_API const IID IID_IClassFactory;
extern "C" CLIPWERK_API const IID IID_NULL;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}
#endif  // _WIN32
