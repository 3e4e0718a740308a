// ClipwerkLib.dll's resources against the library's own tables, so that the two cannot drift
// apart: the type library made from ClipwerkLib.idl against the type table that IDispatch
// answers from, the version block against ClipwerkVersionValue, and the embedded registrar
// script against the string that registration runs. The DLL is read as the system reads it,
// through oleaut32 and the version and resource functions; the tables come from the server
// linked into this program.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "clipwerk/clipwerk.h"
#include "server/registrar.h"
#include "server/type_table.h"

namespace clipwerk::test {
namespace {

constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

std::wstring Wide(const char* utf8) {
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    EXPECT_GT(size, 0) << utf8;
    if (size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), size);
    wide.resize(static_cast<size_t>(size - 1));
    return wide;
}

const std::wstring& DllPath() {
    static const std::wstring path = Wide(CLIPWERK_DLL);
    return path;
}

// Takes a BSTR that the system handed out and frees it.
std::wstring Take(BSTR text) {
    std::wstring copy = text != nullptr ? std::wstring(text, ::SysStringLen(text)) : L"";
    ::SysFreeString(text);
    return copy;
}

struct Documentation {
    std::wstring name;
    std::wstring help;
};

Documentation DocumentationOf(ITypeInfo* info, MEMBERID memid) {
    BSTR name = nullptr;
    BSTR help = nullptr;
    EXPECT_EQ(S_OK, info->GetDocumentation(memid, &name, &help, nullptr, nullptr)) << memid;
    return {Take(name), Take(help)};
}

// A type of the library in a short notation: PTR(BSTR), UI4, or the name of a type that the
// library defines (an alias such as wireHWND).
std::wstring BaseName(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR:
            return L"BSTR";
        case VT_I4:
            return L"I4";
        case VT_INT:
            return L"INT";
        case VT_UI2:
            return L"UI2";
        case VT_UINT:
            return L"UINT";
        case VT_UI4:
            return L"UI4";
        case VT_I8:
            return L"I8";
        case VT_HRESULT:
            return L"HRESULT";
        default:
            return L"VT" + std::to_wstring(vt);
    }
}

std::wstring Render(ITypeInfo* info, const TYPEDESC& type) {
    if (type.vt == VT_PTR) {
        return L"PTR(" + Render(info, *type.lptdesc) + L")";
    }
    if (type.vt == VT_USERDEFINED) {
        ITypeInfo* defined = nullptr;
        EXPECT_EQ(S_OK, info->GetRefTypeInfo(type.hreftype, &defined));
        if (defined == nullptr) {
            return L"?";
        }
        const std::wstring name = DocumentationOf(defined, MEMBERID_NIL).name;
        defined->Release();
        return name;
    }
    return BaseName(type.vt);
}

// The same notation for a parameter of the type table. The table keeps the variant type that a
// dispatch argument is coerced to: VT_BYREF stands for the library's pointer. A window handle
// travels as an integer of the width of a pointer; the library declares it through the
// remotable handle type wireHWND, a pointer to the _RemotableHandle record, which the type
// library stores resolved.
std::wstring Render(const ClipwerkParamDesc& param) {
    if (std::wstring(param.typeName) == L"wireHWND") {
        EXPECT_EQ(sizeof(HWND) == 8 ? VT_I8 : VT_I4, param.vt) << "the handle's integer";
        return L"PTR(_RemotableHandle)";
    }
    if ((param.vt & VT_BYREF) != 0) {
        return L"PTR(" + BaseName(static_cast<VARTYPE>(param.vt & ~VT_BYREF)) + L")";
    }
    return BaseName(param.vt);
}

class TypeLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, ::LoadTypeLibEx(DllPath().c_str(), REGKIND_NONE, &library_));
    }
    void TearDown() override {
        if (library_ != nullptr) {
            library_->Release();
        }
    }
    ITypeInfo* Find(const GUID& guid) {
        ITypeInfo* info = nullptr;
        EXPECT_EQ(S_OK, library_->GetTypeInfoOfGuid(guid, &info));
        return info;
    }

    ITypeLib* library_ = nullptr;
};

TEST_F(TypeLibrary, IdentifiesItselfAsTheTableDoes) {
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, library_->GetLibAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(LIBID_CLIPWERKLIBLib, attributes->guid));
    EXPECT_EQ(server::Library().major, attributes->wMajorVerNum);
    EXPECT_EQ(server::Library().minor, attributes->wMinorVerNum);
    EXPECT_EQ(SYS_WIN32, attributes->syskind);
    library_->ReleaseTLibAttr(attributes);

    BSTR name = nullptr;
    BSTR help = nullptr;
    ASSERT_EQ(S_OK, library_->GetDocumentation(-1, &name, &help, nullptr, nullptr));
    EXPECT_EQ(Wide(server::Library().name), Take(name));
    EXPECT_EQ(Wide(server::Library().helpString), Take(help)) << "half-width katakana kept";
}

// The class: creatable, with IClipwerk as its default interface, IClipwerkFrames beside it, and
// the events interface as its default source.
TEST_F(TypeLibrary, DescribesTheClassWithItsDefaultInterface) {
    ITypeInfo* coclass = Find(CLSID_Clipwerk);
    ASSERT_NE(coclass, nullptr);
    const Documentation doc = DocumentationOf(coclass, MEMBERID_NIL);
    EXPECT_EQ(server::Library().coclassName, doc.name);
    EXPECT_EQ(server::Library().coclassHelp, doc.help);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, coclass->GetTypeAttr(&attributes));
    EXPECT_EQ(TKIND_COCLASS, attributes->typekind);
    EXPECT_NE(0, attributes->wTypeFlags & TYPEFLAG_FCANCREATE);
    EXPECT_EQ(3, attributes->cImplTypes);
    coclass->ReleaseTypeAttr(attributes);

    const IID* interfaces[] = {&IID_IClipwerk, &IID_IClipwerkFrames, &CLIPWERK_EVENTS_IID};
    const INT expectedFlags[] = {IMPLTYPEFLAG_FDEFAULT, 0,
                                 IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE};
    for (UINT i = 0; i < 3; ++i) {
        INT flags = 0;
        EXPECT_EQ(S_OK, coclass->GetImplTypeFlags(i, &flags));
        EXPECT_EQ(expectedFlags[i], flags) << i;
        HREFTYPE reference = 0;
        ASSERT_EQ(S_OK, coclass->GetRefTypeOfImplType(i, &reference));
        ITypeInfo* implemented = nullptr;
        ASSERT_EQ(S_OK, coclass->GetRefTypeInfo(reference, &implemented));
        ASSERT_EQ(S_OK, implemented->GetTypeAttr(&attributes));
        EXPECT_TRUE(IsEqualGUID(*interfaces[i], attributes->guid)) << i;
        implemented->ReleaseTypeAttr(attributes);
        implemented->Release();
    }
    coclass->Release();
}

// The events interface: a dispinterface whose events have the names and DISPIDs that the
// library raises them with.
TEST_F(TypeLibrary, DescribesTheEventsAsTheLibraryRaisesThem) {
    ITypeInfo* events = Find(CLIPWERK_EVENTS_IID);
    ASSERT_NE(events, nullptr);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, events->GetTypeAttr(&attributes));
    EXPECT_EQ(TKIND_DISPATCH, attributes->typekind);
    const struct {
        const wchar_t* name;
        MEMBERID id;
    } raised[] = {
#define CLIPWERK_EVENT_ROW(name, dispid) {L## #name, dispid},
        CLIPWERK_EVENTS(CLIPWERK_EVENT_ROW)
#undef CLIPWERK_EVENT_ROW
    };
    ASSERT_EQ(std::size(raised), attributes->cFuncs);
    events->ReleaseTypeAttr(attributes);
    for (UINT i = 0; i < std::size(raised); ++i) {
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(S_OK, events->GetFuncDesc(i, &desc));
        EXPECT_EQ(raised[i].id, desc->memid);
        EXPECT_EQ(raised[i].name, DocumentationOf(events, desc->memid).name);
        events->ReleaseFuncDesc(desc);
    }
    events->Release();
}

// IClipwerkFrames as widl describes it from the IDL: dual, its divide taking VARIANT lists, the
// progress and the floor as properties that return their value, as the Linux type table has it.
TEST_F(TypeLibrary, DescribesTheFramesInterfaceWithItsProperties) {
    ITypeInfo* frames = Find(IID_IClipwerkFrames);
    ASSERT_NE(frames, nullptr);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, frames->GetTypeAttr(&attributes));
    EXPECT_NE(0, attributes->wTypeFlags & TYPEFLAG_FDUAL);
    frames->ReleaseTypeAttr(attributes);
    const auto& interfaces = server::Interfaces();
    ASSERT_EQ(2u, interfaces.size());
    const auto methods = server::AllMethods().subspan(interfaces[1].first, interfaces[1].count);
    for (const server::MethodEntry& method : methods) {
        MEMBERID id = method.desc.memid;
        const INVOKEKIND kind =
            method.desc.invkind == DISPATCH_PROPERTYGET ? INVOKE_PROPERTYGET : INVOKE_FUNC;
        BOOL found = FALSE;
        // The dispatch half lists the function by its DISPID and kind.
        attributes = nullptr;
        ASSERT_EQ(S_OK, frames->GetTypeAttr(&attributes));
        for (UINT i = 0; i < attributes->cFuncs && !found; ++i) {
            FUNCDESC* desc = nullptr;
            ASSERT_EQ(S_OK, frames->GetFuncDesc(i, &desc));
            if (desc->memid == id && desc->invkind == kind) {
                found = TRUE;
                // The returned value is no argument for the caller.
                EXPECT_EQ(static_cast<int>(method.desc.cParams) - (method.retval >= 0 ? 1 : 0),
                          desc->cParams)
                    << id;
            }
            frames->ReleaseFuncDesc(desc);
        }
        frames->ReleaseTypeAttr(attributes);
        EXPECT_TRUE(found) << id;
    }
    frames->Release();
}

// IClipwerk is dual and automation-compatible, derived from IDispatch, in both halves named and
// documented as the table says.
TEST_F(TypeLibrary, DescribesTheInterfaceAsDualAndDerivedFromIDispatch) {
    ITypeInfo* dispatch = Find(IID_IClipwerk);
    ASSERT_NE(dispatch, nullptr);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, dispatch->GetTypeAttr(&attributes));
    EXPECT_EQ(TKIND_DISPATCH, attributes->typekind);
    const WORD dispatchable = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;
    EXPECT_EQ(dispatchable, attributes->wTypeFlags & dispatchable);
    dispatch->ReleaseTypeAttr(attributes);

    HREFTYPE reference = 0;
    ASSERT_EQ(S_OK, dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference));
    ITypeInfo* vtable = nullptr;
    ASSERT_EQ(S_OK, dispatch->GetRefTypeInfo(reference, &vtable));
    for (ITypeInfo* half : {dispatch, vtable}) {
        const Documentation doc = DocumentationOf(half, MEMBERID_NIL);
        EXPECT_EQ(server::Library().interfaceName, doc.name);
        EXPECT_EQ(server::Library().interfaceHelp, doc.help);
    }

    ASSERT_EQ(S_OK, vtable->GetTypeAttr(&attributes));
    EXPECT_EQ(TKIND_INTERFACE, attributes->typekind);
    EXPECT_TRUE(IsEqualGUID(IID_IClipwerk, attributes->guid));
    const WORD automation = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
    EXPECT_EQ(automation, attributes->wTypeFlags & automation);
    EXPECT_EQ(1, attributes->cImplTypes);
    const auto methods = server::Methods();
    EXPECT_EQ(methods.size(), attributes->cFuncs);
    // The seven IUnknown and IDispatch slots, then the table's methods.
    EXPECT_EQ((7 + methods.size()) * sizeof(void*), attributes->cbSizeVft);
    vtable->ReleaseTypeAttr(attributes);
    ASSERT_EQ(S_OK, vtable->GetRefTypeOfImplType(0, &reference));
    ITypeInfo* base = nullptr;
    ASSERT_EQ(S_OK, vtable->GetRefTypeInfo(reference, &base));
    ASSERT_EQ(S_OK, base->GetTypeAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(IID_IDispatch, attributes->guid));
    base->ReleaseTypeAttr(attributes);
    base->Release();
    vtable->Release();
    dispatch->Release();
}

// The direction that the IDL gives parameter `p` of a method of IClipwerk: a pointer is a list
// that carries its values in when the method takes the list's count (a long), and a getter's
// output otherwise; every other parameter carries its value in. None is optional or returns.
USHORT DirectionOf(const server::MethodEntry& method, UINT p) {
    const auto types = std::span(method.types, method.desc.cParams);
    const bool counted =
        std::find(types.begin(), types.end(), server::ParamType::kLong) != types.end();
    const bool pointer =
        types[p] == server::ParamType::kULongPtr || types[p] == server::ParamType::kUShortPtr;
    return pointer && !counted ? PARAMFLAG_FOUT : PARAMFLAG_FIN;
}

// Every method as the type table has it, in the same order: DISPID, virtual-table offset, name,
// parameter names, types and directions, help string; an HRESULT returned.
TEST_F(TypeLibrary, DescribesEveryMethodAsTheTypeTableDoes) {
    ITypeInfo* dispatch = Find(IID_IClipwerk);
    ASSERT_NE(dispatch, nullptr);
    HREFTYPE reference = 0;
    ASSERT_EQ(S_OK, dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference));
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, dispatch->GetRefTypeInfo(reference, &info));
    dispatch->Release();

    const auto methods = server::Methods();
    for (UINT index = 0; index < methods.size(); ++index) {
        const ClipwerkFuncDesc& want = methods[index].desc;
        SCOPED_TRACE(::testing::Message() << "method " << index);
        FUNCDESC* have = nullptr;
        ASSERT_EQ(S_OK, info->GetFuncDesc(index, &have));
        EXPECT_EQ(want.memid, have->memid);
        EXPECT_EQ(static_cast<SHORT>(want.slot * sizeof(void*)), have->oVft);
        EXPECT_EQ(FUNC_PUREVIRTUAL, have->funckind);
        EXPECT_EQ(INVOKE_FUNC, have->invkind);
        EXPECT_EQ(CC_STDCALL, have->callconv);
        EXPECT_EQ(L"HRESULT", Render(info, have->elemdescFunc.tdesc));
        EXPECT_EQ(0, have->cParamsOpt);
        ASSERT_EQ(want.cParams, static_cast<UINT>(have->cParams));
        for (UINT p = 0; p < want.cParams; ++p) {
            const ELEMDESC& param = have->lprgelemdescParam[p];
            EXPECT_EQ(Render(want.params[p]), Render(info, param.tdesc)) << want.params[p].name;
            EXPECT_EQ(DirectionOf(methods[index], p),
                      param.paramdesc.wParamFlags &
                          (PARAMFLAG_FIN | PARAMFLAG_FOUT | PARAMFLAG_FRETVAL | PARAMFLAG_FOPT))
                << want.params[p].name;
        }
        const MEMBERID memid = have->memid;
        info->ReleaseFuncDesc(have);

        std::vector<BSTR> names(want.cParams + 2, nullptr);
        UINT count = 0;
        ASSERT_EQ(S_OK,
                  info->GetNames(memid, names.data(), static_cast<UINT>(names.size()), &count));
        ASSERT_EQ(want.cParams + 1, count);
        EXPECT_EQ(want.name, Take(names[0]));
        for (UINT p = 0; p < want.cParams; ++p) {
            EXPECT_EQ(want.params[p].name, Take(names[p + 1]));
        }
        const Documentation doc = DocumentationOf(info, memid);
        EXPECT_EQ(want.name, doc.name);
        EXPECT_EQ(want.helpString, doc.help);
    }
    FUNCDESC* beyond = nullptr;
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND,
              info->GetFuncDesc(static_cast<UINT>(methods.size()), &beyond));
    info->Release();
}

// The DLL as a file of resources, not run.
class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ::LoadLibraryExW(DllPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << ::GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) {
            ::FreeLibrary(module_);
        }
    }
    // The bytes of a resource in the library's language; empty when it is missing.
    std::string Bytes(const wchar_t* type, const wchar_t* name) const {
        HRSRC found = ::FindResourceExW(module_, type, name, kJapanese);
        EXPECT_NE(found, nullptr) << ::GetLastError();
        if (found == nullptr) {
            return {};
        }
        HGLOBAL loaded = ::LoadResource(module_, found);
        const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
        EXPECT_NE(data, nullptr);
        if (data == nullptr) {
            return {};
        }
        return std::string(static_cast<const char*>(data), ::SizeofResource(module_, found));
    }

    HMODULE module_ = nullptr;
};

// The resource that DllRegisterServer's script stands for is the very string it runs.
TEST_F(Resources, EmbedTheRegistrarScriptThatRegistrationRuns) {
    EXPECT_EQ(server::ClipwerkRegistrarScript(), Bytes(L"REGISTRY", MAKEINTRESOURCEW(101)));
}

TEST_F(Resources, EmbedTheTypeLibraryInTheLibrarysLanguage) {
    EXPECT_EQ("MSFT", Bytes(L"TYPELIB", MAKEINTRESOURCEW(1)).substr(0, 4));
}

TEST_F(Resources, HoldTheProjectNameAsString100) {
    // The string table's block 7 holds strings 96 to 111.
    EXPECT_NE(
        ::FindResourceExW(module_, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(100 / 16 + 1), kJapanese),
        nullptr);
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(module_, 100, reinterpret_cast<wchar_t*>(&text), 0);
    ASSERT_GT(length, 0);
    EXPECT_EQ(Wide(ClipwerkVersionValue("ProjectName")), std::wstring(text, length));
}

// Each value of the version block as GetFileVersionInfo reads it, and the numbers of its fixed
// part as its version strings give them.
TEST(VersionBlock, HoldsTheValuesThatTheLibraryReports) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(DllPath().c_str(), &ignored);
    ASSERT_GT(size, 0u) << ::GetLastError();
    std::vector<BYTE> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(DllPath().c_str(), 0, size, block.data()));

    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(sizeof(Translation), length);
    EXPECT_EQ(kJapanese, translation->language);
    EXPECT_EQ(1200, translation->codePage);

    for (const char* name :
         {"CompanyName", "FileDescription", "FileVersion", "InternalName", "OriginalFilename",
          "ProductName", "ProductVersion", "OLESelfRegister"}) {
        SCOPED_TRACE(name);
        const char* want = ClipwerkVersionValue(name);
        ASSERT_NE(want, nullptr);
        const std::wstring query = L"\\StringFileInfo\\041104b0\\" + Wide(name);
        wchar_t* value = nullptr;
        length = 0;
        ASSERT_TRUE(::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value),
                                     &length));
        // The length counts the terminating null when there is one.
        const std::wstring have = value != nullptr ? std::wstring(value, length) : L"";
        EXPECT_EQ(Wide(want), std::wstring(have.c_str()));
    }

    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
    EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
    const auto numbers = [](DWORD high, DWORD low) {
        return std::to_string(HIWORD(high)) + ", " + std::to_string(LOWORD(high)) + ", " +
               std::to_string(HIWORD(low)) + ", " + std::to_string(LOWORD(low));
    };
    EXPECT_EQ(ClipwerkVersionValue("FileVersion"),
              numbers(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
    EXPECT_EQ(ClipwerkVersionValue("ProductVersion"),
              numbers(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
}

}  // namespace
}  // namespace clipwerk::test
