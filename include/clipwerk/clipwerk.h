// Clipwerk: cuts one 16-bit PCM WAVE file into pieces and joins WAVE files of one format,
// copying the audio bytes unchanged. The object is created through the class factory of the
// library (DllGetClassObject), through ClipwerkCreateObject, or from its registration.
#pragma once

#include "clipwerk/bstr.h"
// IClipwerk and its identifiers, made by the build from the type library's IDL.
#include "clipwerk/clipwerk_interface.h"
#include "clipwerk/error_info.h"
#include "clipwerk/events.h"
#include "clipwerk/safearray.h"
#include "clipwerk/types.h"
#include "clipwerk/unknown.h"
#include "clipwerk/window.h"

// Entries of the client's message table.
enum ClipwerkMessageIndex { MSGIDX_FILE_DONE = 0, MSGIDX_EVENT = 1 };

// Codes carried in wParam; lParam carries the number (turn) of the piece concerned.
enum ClipwerkNotifyCode {
    NOTIFY_BAD_SEGMENT = 1,
    NOTIFY_FILE_ERROR = 2,
    NOTIFY_WRITE_ERROR = 4,
    NOTIFY_COPY_ERROR = 5,
    NOTIFY_STOPPED = 6,
    NOTIFY_FILE_DONE = 100,
};

extern "C" {
// Creates a Clipwerk object for programs that link the library directly: *ppClipwerk holds one
// reference. E_POINTER for a null pointer, E_OUTOFMEMORY when it cannot be made.
CLIPWERK_API HRESULT CLIPWERK_CALL ClipwerkCreateObject(IClipwerk** ppClipwerk);
}

// Result codes of registration and of creating an object from its registration; on Windows
// the system's own.
#define CW_WIN32_ERROR(code) CW_HRESULT(0x80070000u | ((unsigned)(code)&0xFFFFu))
#ifndef _WIN32
#define REGDB_E_CLASSNOTREG CW_HRESULT(0x80040154u)
#define CO_E_CLASSSTRING CW_HRESULT(0x800401F3u)
#define CO_E_ERRORINDLL CW_HRESULT(0x800401F9u)
#define CO_E_DLLNOTFOUND CW_HRESULT(0x800401F8u)
#endif
// A module path too long for the registrar's buffer of 260 characters.
#define CLIPWERK_E_INSUFFICIENT_BUFFER CW_WIN32_ERROR(122)

extern "C" {
// The in-process server's exports. The class factory of CLSID_Clipwerk is made once and cached;
// any other class gives CLASS_E_CLASSNOTAVAILABLE.
CLIPWERK_API HRESULT CLIPWERK_CALL DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// S_OK when no object, server lock, class factory or type information of the library is in use.
CLIPWERK_API HRESULT CLIPWERK_CALL DllCanUnloadNow(void);
// Write and remove the class registration and the type library keys in the registry file,
// HKEY_CLASSES_ROOT, with this library's own path as its server.
CLIPWERK_API HRESULT CLIPWERK_CALL DllRegisterServer(void);
CLIPWERK_API HRESULT CLIPWERK_CALL DllUnregisterServer(void);
// Why the calling thread's latest load or save of the registry file failed, UTF-8: the file's
// name and the reason, with the number of a line that cannot be parsed; "" when it succeeded.
// Valid until the thread's next call.
CLIPWERK_API const char* CLIPWERK_CALL ClipwerkRegistryError(void);

// A value of the library's version block ("FileDescription", "ProductName", "InternalName",
// "OriginalFilename", "FileVersion", "ProductVersion", "CompanyName", "OLESelfRegister",
// "ProjectName"), UTF-8; null for a name the block does not hold.
CLIPWERK_API const char* CLIPWERK_CALL ClipwerkVersionValue(const char* pszName);
}
