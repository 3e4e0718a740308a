// The type information of a dual interface on Windows: the system's ITypeInfo, taken from the
// registered type library (LIBID_CLIPWERKLIBLib, version 1.0), or, before the library is
// registered, from the type library built into the module that holds this code (resource TYPELIB 1,
// made from ClipwerkLib.idl). A test program that links the server statically carries the same type
// library as a resource of its own, so that every program serves what ClipwerkLib.dll serves.
#include <string>

#include "platform/module.h"
#include "platform/narrow.h"
#include "server/allocation_seam.h"
#include "server/type_info.h"

namespace clipwerk::server {

namespace {

// The module's own type library, found by its file: the object describes itself also before
// DllRegisterServer has run, as when a client takes the class factory from the DLL itself.
HRESULT LoadOwnTypeLibrary(ITypeLib** library) {
    const std::string path =
        platform::ModulePathOf(reinterpret_cast<const void*>(&LoadOwnTypeLibrary));
    if (path.empty()) {
        return E_FAIL;
    }
    const std::u16string wide = platform::ToWide(path);
    return ::LoadTypeLibEx(reinterpret_cast<const OLECHAR*>(wide.c_str()), REGKIND_NONE, library);
}

// A dual interface is found as its dispatch half; clients are handed the interface half, which
// describes the virtual table: the methods with their slots, DISPIDs and parameters.
HRESULT InterfaceHalf(ITypeInfo* found, ITypeInfo** made) {
    HREFTYPE reference = 0;
    HRESULT hr = found->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference);
    if (SUCCEEDED(hr)) {
        hr = found->GetRefTypeInfo(reference, made);
    }
    found->Release();
    return hr;
}

// The registered type library, else the module's own.
HRESULT LoadTypeLibrary(ITypeLib** library) {
    HRESULT hr = ::LoadRegTypeLib(LIBID_CLIPWERKLIBLib, 1, 0, LOCALE_NEUTRAL, library);
    if (FAILED(hr)) {
        hr = LoadOwnTypeLibrary(library);
    }
    return hr;
}

// The type information of `guid`; it holds its library, which is let go here.
HRESULT FindTypeInfo(REFGUID guid, ITypeInfo** found) {
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibrary(&library);
    if (FAILED(hr)) {
        return hr;
    }
    hr = library->GetTypeInfoOfGuid(guid, found);
    library->Release();
    return hr;
}

}  // namespace

HRESULT MakeTypeInfo(const InterfaceEntry& described, ServedTypeInfo** made) {
    *made = nullptr;
    if (allocation_seam::Hit()) {
        return E_OUTOFMEMORY;
    }
    ITypeInfo* found = nullptr;
    const HRESULT hr = FindTypeInfo(*described.iid, &found);
    if (FAILED(hr)) {
        return hr;
    }
    return InterfaceHalf(found, made);
}

HRESULT LoadClassTypeInfo(ServedTypeInfo** made) {
    *made = nullptr;
    return FindTypeInfo(CLSID_Clipwerk, made);
}

}  // namespace clipwerk::server
