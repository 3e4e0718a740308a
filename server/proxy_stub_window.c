/* The two halves of the remote form of IClipwerk::SetClientHwnd, which the proxy's IDL
   (scripts/idl/proxy_idl.py) declares: the window handle that the caller passes as wireHWND
   crosses as its value, and reaches the object as the same handle. Window handles keep their
   value in every apartment and process of a session, and fit 32 bits. */
#include "ClipwerkLib_proxy_h.h"

HRESULT CALLBACK IClipwerk_SetClientHwnd_Proxy(IClipwerk* This, wireHWND ClientHwnd) {
    return IClipwerk_RemoteSetClientHwnd_Proxy(This, (ULONG)(ULONG_PTR)ClientHwnd);
}

HRESULT __RPC_STUB IClipwerk_SetClientHwnd_Stub(IClipwerk* This, ULONG ClientHwnd) {
    return This->lpVtbl->SetClientHwnd(This, (wireHWND)(ULONG_PTR)ClientHwnd);
}
