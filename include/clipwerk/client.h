// Creating an object from its registration, for programs that know the class only by the
// registry file. Built as the static library clipwerk_client; it does not link the component.
#pragma once

#include "clipwerk/clipwerk.h"

extern "C" {
// Reads the registry file, loads the registered library and asks its class factory for the
// object, as an in-process activation does.
//
// The class identifier of a program identifier ("ClipwerkLib.Clipwerk"), or that of text in
// the form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". CO_E_CLASSSTRING when neither is found.
HRESULT ClipwerkCLSIDFromString(const char* pszText, CLSID* pclsid);
// Loads the class's InprocServer32 library (kept loaded until ClipwerkFreeUnusedLibraries finds
// it unused) and creates an instance through DllGetClassObject and CreateInstance.
// REGDB_E_CLASSNOTREG for a class without registration, CO_E_DLLNOTFOUND when the library
// cannot be loaded, CO_E_ERRORINDLL when it lacks DllGetClassObject.
HRESULT ClipwerkCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, REFIID riid, void** ppv);
// ClipwerkCLSIDFromString, then ClipwerkCreateInstance without an outer object.
HRESULT ClipwerkCreateFromName(const char* pszProgIdOrClsid, REFIID riid, void** ppv);
// Releases the libraries loaded by the helper whose DllCanUnloadNow gives S_OK.
void ClipwerkFreeUnusedLibraries(void);
}
