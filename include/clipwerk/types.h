// The COM-compatible base types of the public API, kept in this one header: on Windows they are
// the system's own, elsewhere the stand-ins below with the same names, sizes and values.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <oaidl.h>
#include <windows.h>

// The DLL's exports are listed in its module-definition file; the linker ignores visibility.
#define CLIPWERK_API
// The exports' calling convention: the system's for COM entry points (__stdcall on i686).
#define CLIPWERK_CALL STDAPICALLTYPE
#else
// What the library exports; everything else in it stays hidden.
#define CLIPWERK_API __attribute__((visibility("default")))
#define CLIPWERK_CALL

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t HRESULT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t BOOL;
typedef int32_t INT;
typedef uint32_t UINT;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;
// A wide literal of the system's OLECHAR: L"" on Windows, u"" elsewhere.
#define OLESTR(str) u##str
typedef int32_t DISPID;
typedef uint32_t LCID;

// A window handle names a message queue of the process (see window.h).
typedef struct HWND__* HWND;

typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

#define S_OK CW_HRESULT(0)
#define S_FALSE CW_HRESULT(1)
#define E_NOTIMPL CW_HRESULT(0x80004001u)
#define E_NOINTERFACE CW_HRESULT(0x80004002u)
#define E_POINTER CW_HRESULT(0x80004003u)
#define E_FAIL CW_HRESULT(0x80004005u)
#define E_UNEXPECTED CW_HRESULT(0x8000FFFFu)
#define E_OUTOFMEMORY CW_HRESULT(0x8007000Eu)
#define E_INVALIDARG CW_HRESULT(0x80070057u)
#define CLASS_E_NOAGGREGATION CW_HRESULT(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE CW_HRESULT(0x80040111u)

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#ifdef __cplusplus
}
#endif
#endif  // _WIN32

// The library's own result codes, the same on every system.
#define CW_HRESULT(x) ((HRESULT)(x))
// A start or a preparation refused because a job is running on the object (ERROR_BUSY).
#define CLIPWERK_E_BUSY CW_HRESULT(0x800700AAu)
