// No apartments, no proxies: every class identifier but the library's own is unknown.
#include "server/proxy_stub.h"

namespace clipwerk::server {

HRESULT GetProxyClassObject(REFCLSID, REFIID, void**) { return CLASS_E_CLASSNOTAVAILABLE; }

bool ProxyCanUnloadNow() { return true; }

HRESULT UpdateProxyRegistry(bool) { return S_OK; }

}  // namespace clipwerk::server
