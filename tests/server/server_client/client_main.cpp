// server_client LIBRARY SOURCE OUTDIR: registers LIBRARY (as a registration tool would), then
// knows nothing but the registry file ($CLIPWERK_REGISTRY): it creates "ClipwerkLib.Clipwerk",
// divides SOURCE in two and joins the pieces, through the virtual table and again by name.
// Prints each message received, then "done"; exit status 0 when every step succeeded.
#include <cstdio>

#include "clipwerk/client.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/server/server_client/client_steps.h"

namespace {

using clipwerk::platform::Module;

int Fail(const std::string& what) {
    std::printf("failed: %s\n", what.c_str());
    return 1;
}

HRESULT RegisterLibrary(const char* path) {
    Module library;
    if (!library.Load(path)) {
        return CO_E_DLLNOTFOUND;
    }
    auto registerServer = reinterpret_cast<HRESULT (*)()>(library.Find("DllRegisterServer"));
    return registerServer != nullptr ? registerServer() : CO_E_ERRORINDLL;
}

// The window queues live in the server, so the client takes the server's window functions
// from the library that the registry names.
bool LoadWindows(Module* server, clipwerk::client::WindowApi* api, std::string* path) {
    const auto found = clipwerk::platform::ReadRegistryValue(
        "HKEY_CLASSES_ROOT\\CLSID\\{6B1E2F3B-8C4D-4E5F-9A7B-1C2D3E4F5A61}\\InprocServer32", "");
    if (!found || !server->Load(*found)) {
        return false;
    }
    *path = *found;
    api->create = reinterpret_cast<HWND (*)()>(server->Find("ClipwerkCreateWindow"));
    api->destroy = reinterpret_cast<BOOL (*)(HWND)>(server->Find("ClipwerkDestroyWindow"));
    api->get = reinterpret_cast<int (*)(HWND, MSG*, int)>(server->Find("ClipwerkGetMessage"));
    return api->create != nullptr && api->destroy != nullptr && api->get != nullptr;
}

int RunJobs(IClipwerk* object, const clipwerk::client::WindowApi& api, const std::string& source,
            const std::string& outDir) {
    using clipwerk::client::Run;
    const HWND window = api.create();
    const Run byTable{object,
                      &api,
                      window,
                      source,
                      {outDir + "/table1.wav", outDir + "/table2.wav"},
                      outDir + "/table.wav"};
    const Run byName{object,
                     &api,
                     window,
                     source,
                     {outDir + "/name1.wav", outDir + "/name2.wav"},
                     outDir + "/name.wav"};
    std::vector<std::string> log;
    std::string failed = DivideAndCombineByTable(byTable, &log);
    failed += failed.empty() ? DivideAndCombineByName(byName, &log) : "";
    api.destroy(window);
    for (const std::string& line : log) {
        std::printf("%s\n", line.c_str());
    }
    return failed.empty() ? 0 : Fail(failed);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return Fail("usage: server_client LIBRARY SOURCE OUTDIR");
    }
    if (const HRESULT hr = RegisterLibrary(argv[1]); FAILED(hr)) {
        return Fail("DllRegisterServer");
    }
    IClipwerk* object = nullptr;
    if (FAILED(ClipwerkCreateFromName("ClipwerkLib.Clipwerk", IID_IClipwerk,
                                      reinterpret_cast<void**>(&object)))) {
        return Fail("ClipwerkCreateFromName");
    }
    Module server;
    clipwerk::client::WindowApi api{};
    std::string path;
    if (!LoadWindows(&server, &api, &path)) {
        object->Release();
        return Fail("window functions");
    }
    std::printf("server %s\n", path.c_str());
    const int status = RunJobs(object, api, argv[2], argv[3]);
    object->Release();
    ClipwerkFreeUnusedLibraries();
    std::printf("done\n");
    return status;
}
