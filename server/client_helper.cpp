// The client side of in-process activation, for programs that know the class only by its
// registration: program identifier, class identifier, InprocServer32, load, DllGetClassObject,
// CreateInstance. The libraries stay loaded, as under COM, until they report that they are
// unused.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clipwerk/client.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "server/guid_text.h"

namespace {

using clipwerk::platform::Module;
using clipwerk::platform::Registry;
using clipwerk::server::GuidFromString;
using clipwerk::server::GuidToString;

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT (*)();

constexpr const char kClassesRoot[] = "HKEY_CLASSES_ROOT\\";

struct LoadedServer {
    std::string path;
    Module module;
};

std::mutex g_serversLock;
// Held by pointer, so that the Module* that LoadServer() returns does not move when the vector
// grows. Both the search and the load run under g_serversLock, so two threads asking for one path
// do not load it twice.
std::vector<std::unique_ptr<LoadedServer>> g_servers;

// The loaded library at `path`, loading it on first use; null when it cannot be loaded.
Module* LoadServer(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_serversLock);
    for (const auto& server : g_servers) {
        // The text is compared exactly: another spelling of the same path gets an entry of its
        // own.
        if (server->path == path) {
            return &server->module;
        }
    }
    auto server = std::make_unique<LoadedServer>();
    server->path = path;
    // Only a library that has loaded enters the list, so a failed load is tried again on the next
    // request.
    if (!server->module.Load(path)) {
        return nullptr;
    }
    g_servers.push_back(std::move(server));
    return &g_servers.back()->module;
}

HRESULT ServerPath(REFCLSID rclsid, std::string* path) {
    Registry registry;
    if (!registry.Load()) {
        return REGDB_E_CLASSNOTREG;
    }
    // The path is read from HKEY_CLASSES_ROOT\CLSID\<class identifier>\InprocServer32. A missing
    // value and an empty one both mean that the class is not registered.
    const auto found = registry.Get(
        kClassesRoot + std::string("CLSID\\") + GuidToString(rclsid) + "\\InprocServer32", "");
    if (!found || found->empty()) {
        return REGDB_E_CLASSNOTREG;
    }
    *path = *found;
    return S_OK;
}

}  // namespace

extern "C" {

HRESULT ClipwerkCLSIDFromString(const char* pszText, CLSID* pclsid) {
    if (pszText == nullptr || pclsid == nullptr) {
        return E_INVALIDARG;
    }
    // Text that is itself a class identifier needs no registry. Anything else is taken as a
    // program identifier: "Some.Name" leads to HKEY_CLASSES_ROOT\Some.Name\CLSID, whose text must
    // parse as an identifier. On failure *pclsid is left untouched.
    if (const auto guid = GuidFromString(pszText)) {
        *pclsid = *guid;
        return S_OK;
    }
    Registry registry;
    if (!registry.Load()) {
        return CO_E_CLASSSTRING;
    }
    const auto text = registry.Get(kClassesRoot + std::string(pszText) + "\\CLSID", "");
    const auto guid = text ? GuidFromString(*text) : std::nullopt;
    if (!guid) {
        return CO_E_CLASSSTRING;
    }
    *pclsid = *guid;
    return S_OK;
}

HRESULT ClipwerkCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    std::string path;
    const HRESULT found = ServerPath(rclsid, &path);
    if (FAILED(found)) {
        return found;
    }
    Module* module = LoadServer(path);
    if (module == nullptr) {
        return CO_E_DLLNOTFOUND;
    }
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(module->Find("DllGetClassObject"));
    if (getClassObject == nullptr) {
        return CO_E_ERRORINDLL;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(rclsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // The factory serves this one call. Its reference is given back whether or not the object was
    // made, and the result of CreateInstance is what the caller gets.
    if (SUCCEEDED(hr)) {
        hr = factory->CreateInstance(pUnkOuter, riid, ppv);
        factory->Release();
    }
    return hr;
}

HRESULT ClipwerkCreateFromName(const char* pszProgIdOrClsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    CLSID clsid{};
    // A null name is refused in this call with E_INVALIDARG. Objects made by name are never
    // aggregated, since the outer object passed on is null.
    const HRESULT found = ClipwerkCLSIDFromString(pszProgIdOrClsid, &clsid);
    return FAILED(found) ? found : ClipwerkCreateInstance(clsid, nullptr, riid, ppv);
}

void ClipwerkFreeUnusedLibraries(void) {
    std::lock_guard<std::mutex> guard(g_serversLock);
    std::erase_if(g_servers, [](const std::unique_ptr<LoadedServer>& server) {
        auto canUnload = reinterpret_cast<CanUnloadFn>(server->module.Find("DllCanUnloadNow"));
        // The test is for S_OK itself because S_FALSE, the answer of a library still in use, is a
        // success code too. A library without the export stays in the list. DllCanUnloadNow runs
        // under g_serversLock, so it must not call back into functions that take that lock.
        return canUnload != nullptr && canUnload() == S_OK;
    });
}

}  // extern "C"
