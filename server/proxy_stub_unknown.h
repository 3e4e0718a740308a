/* Given to widl's proxy code ahead of its own includes: MinGW-w64's C headers leave out the
   prototypes of rpcrt4's IUnknown proxies, which every proxy's virtual table names. */
#pragma once

#include <unknwn.h>

HRESULT STDMETHODCALLTYPE IUnknown_QueryInterface_Proxy(IUnknown* This, REFIID riid,
                                                        void** ppvObject);
ULONG STDMETHODCALLTYPE IUnknown_AddRef_Proxy(IUnknown* This);
ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown* This);
