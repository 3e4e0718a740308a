// The proxy and stub of the library's dual interfaces, for clients in another apartment. On
// Windows they are the DLL's own, made by widl from ClipwerkLib.idl: the type library marshaler
// cannot carry the counted lists of IClipwerk. Elsewhere there are no apartments and no proxies:
// nothing is served and nothing is registered.
#pragma once

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

// The proxy's class object for `rclsid`, asked for `riid`; CLASS_E_CLASSNOTAVAILABLE for any
// class identifier but the proxy's.
HRESULT GetProxyClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// True while no proxy or stub that the library made lives.
bool ProxyCanUnloadNow();
// Writes (or removes) the proxy's class and names it the proxy of every dual interface, over
// the automation marshaler that the type library's registration writes there.
HRESULT UpdateProxyRegistry(bool registering);

}  // namespace clipwerk::server
