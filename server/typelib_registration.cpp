#include "server/typelib_registration.h"

#include <string>

#include "platform/path.h"
#include "platform/registry.h"
#include "server/guid_text.h"
#include "server/registrar.h"
#include "server/type_table.h"

namespace clipwerk::server {

namespace {

using platform::Registry;

// The proxy of every dual interface that the library describes: the automation marshaler.
constexpr const char kAutomationProxy[] = "{00020424-0000-0000-C000-000000000046}";
constexpr const char kClassesRoot[] = "HKEY_CLASSES_ROOT\\";

std::string LibraryKey() {
    return kClassesRoot + std::string("TypeLib\\") + GuidToString(LIBID_CLIPWERKLIBLib);
}

std::string VersionText() {
    return std::to_string(Library().major) + "." + std::to_string(Library().minor);
}

// The interfaces' names are plain ASCII identifiers of the IDL.
std::string NameOf(const InterfaceEntry& entry) {
    std::string name;
    for (const OLECHAR* c = entry.name; *c != 0; ++c) {
        name.push_back(static_cast<char>(*c));
    }
    return name;
}

void WriteLibrary(Registry& registry, const std::string& path) {
    const std::string version = LibraryKey() + "\\" + VersionText();
    registry.Set(version, "", Library().helpString);
    registry.Set(version + "\\FLAGS", "", "0");
    // The "0" is the language level of the key, the neutral locale; the system name below it holds
    // the path.
    registry.Set(version + "\\0\\" + platform::kTypeLibrarySystem, "", path);
    registry.Set(version + "\\HELPDIR", "", platform::FolderOf(path));
}

void WriteInterface(Registry& registry, const InterfaceEntry& entry) {
    const std::string key = InterfaceKey(entry);
    registry.Set(key, "", NameOf(entry));
    registry.Set(key + "\\ProxyStubClsid", "", kAutomationProxy);
    registry.Set(key + "\\ProxyStubClsid32", "", kAutomationProxy);
    registry.Set(key + "\\TypeLib", "", GuidToString(LIBID_CLIPWERKLIBLib));
    registry.Set(key + "\\TypeLib", "Version", VersionText());
}

HRESULT Update(bool registering) {
    const std::string path = OwnModulePath();
    if (path.empty()) {
        return E_FAIL;
    }
    Registry registry;
    if (!registry.Load()) {
        return LastSystemError();
    }
    if (registering) {
        WriteLibrary(registry, path);
        for (const InterfaceEntry& entry : Interfaces()) {
            WriteInterface(registry, entry);
        }
    } else {
        registry.DeleteTree(LibraryKey() + "\\" + VersionText());
        if (registry.SubKeys(LibraryKey()).empty()) {
            registry.DeleteTree(LibraryKey());
        }
        for (const InterfaceEntry& entry : Interfaces()) {
            registry.DeleteTree(InterfaceKey(entry));
        }
    }
    return registry.Save() ? S_OK : LastSystemError();
}

}  // namespace

std::string InterfaceKey(const InterfaceEntry& entry) {
    return kClassesRoot + std::string("Interface\\") + GuidToString(*entry.iid);
}

HRESULT RegisterTypeLibrary() { return Update(true); }

HRESULT UnregisterTypeLibrary() { return Update(false); }

}  // namespace clipwerk::server
