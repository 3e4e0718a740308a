// The DLL's own proxy and stub, which widl makes from ClipwerkLib.idl (through the proxy's IDL
// of scripts/idl/proxy_idl.py; its dlldata.c built with the entry prefix "Proxy"), served by
// rpcrt4. Their class identifier is IClipwerk's IID, the one that MIDL and widl give a proxy DLL
// by default, so no identifier is added for it.
#include "server/proxy_stub.h"

#include <string>

#include "platform/registry.h"
#include "server/guid_text.h"
#include "server/registrar.h"
#include "server/type_table.h"
#include "server/typelib_registration.h"

extern "C" HRESULT CLIPWERK_CALL ProxyDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
extern "C" HRESULT CLIPWERK_CALL ProxyDllCanUnloadNow(void);

namespace clipwerk::server {

namespace {

using platform::Registry;

const CLSID& ProxyClsid() { return IID_IClipwerk; }

std::string ProxyClassKey() { return "HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(ProxyClsid()); }

void WriteProxy(Registry& registry, const std::string& path) {
    const std::string clsid = GuidToString(ProxyClsid());
    registry.Set(ProxyClassKey(), "", "PSFactoryBuffer");
    registry.Set(ProxyClassKey() + "\\InprocServer32", "", path);
    // The proxy lives in the client's apartment, whichever it is.
    registry.Set(ProxyClassKey() + "\\InprocServer32", "ThreadingModel", "Both");
    for (const InterfaceEntry& entry : Interfaces()) {
        registry.Set(InterfaceKey(entry) + "\\ProxyStubClsid", "", clsid);
        registry.Set(InterfaceKey(entry) + "\\ProxyStubClsid32", "", clsid);
    }
}

void RemoveProxy(Registry& registry) {
    registry.DeleteTree(ProxyClassKey());
    for (const InterfaceEntry& entry : Interfaces()) {
        registry.DeleteTree(InterfaceKey(entry) + "\\ProxyStubClsid");
        registry.DeleteTree(InterfaceKey(entry) + "\\ProxyStubClsid32");
    }
}

}  // namespace

HRESULT GetProxyClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!IsEqualGUID(rclsid, ProxyClsid())) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return ProxyDllGetClassObject(rclsid, riid, ppv);
}

bool ProxyCanUnloadNow() { return ProxyDllCanUnloadNow() == S_OK; }

HRESULT UpdateProxyRegistry(bool registering) {
    const std::string path = OwnModulePath();
    if (path.empty()) {
        return E_FAIL;
    }
    Registry registry;
    if (!registry.Load()) {
        return LastSystemError();
    }
    if (registering) {
        WriteProxy(registry, path);
    } else {
        RemoveProxy(registry);
    }
    return registry.Save() ? S_OK : LastSystemError();
}

}  // namespace clipwerk::server
