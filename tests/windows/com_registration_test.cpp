// ClipwerkLib.dll registered and unregistered by the system's own regsvr32: the class, its two
// program identifiers, the type library, both interfaces and the DLL's own proxy of them land in
// the registry's 32-bit view with the DLL's full path, COM finds the class and the proxy by them,
// and unregistering takes exactly them away again. Every case leaves the DLL unregistered.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "clipwerk/clipwerk.h"
#include "tests/windows/com_registration.h"
#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::test {
namespace {

const std::wstring kClass = L"CLSID\\" + GuidText(CLSID_Clipwerk);
const std::wstring kLibrary = L"TypeLib\\" + GuidText(LIBID_CLIPWERKLIBLib);
const std::wstring kInterface = L"Interface\\" + GuidText(IID_IClipwerk);
const std::wstring kFramesInterface = L"Interface\\" + GuidText(IID_IClipwerkFrames);
// The DLL's own proxy and stub, whose class identifier is IClipwerk's IID.
const std::wstring kProxy = L"CLSID\\" + GuidText(IID_IClipwerk);
const std::wstring kProgId = L"ClipwerkLib.Clipwerk";
const std::wstring kVersionedProgId = L"ClipwerkLib.Clipwerk.1";

// regsvr32's exit codes: the file could not be loaded, or its own registration failed.
constexpr DWORD kLoadFailed = 3;
constexpr DWORD kServerFailed = 5;

struct Entry {
    std::wstring key;
    std::wstring name;
    std::wstring value;
};

// Every value that registering the DLL at `dll` writes.
std::vector<Entry> ExpectedEntries(const std::wstring& dll) {
    const std::wstring clsid = GuidText(CLSID_Clipwerk);
    const std::wstring libid = GuidText(LIBID_CLIPWERKLIBLib);
    const std::wstring proxy = GuidText(IID_IClipwerk);
    const std::wstring folder = dll.substr(0, dll.find_last_of(L'\\') + 1);
    return {
        {kVersionedProgId, L"", L"Clipwerk Class"},
        {kVersionedProgId + L"\\CLSID", L"", clsid},
        {kProgId, L"", L"Clipwerk Class"},
        {kProgId + L"\\CLSID", L"", clsid},
        {kProgId + L"\\CurVer", L"", kVersionedProgId},
        {kClass, L"", L"Clipwerk Class"},
        {kClass + L"\\ProgID", L"", kVersionedProgId},
        {kClass + L"\\VersionIndependentProgID", L"", kProgId},
        {kClass + L"\\InprocServer32", L"", dll},
        {kClass + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {kClass + L"\\TypeLib", L"", libid},
        {kLibrary + L"\\1.0", L"", L"ClipwerkLib 1.0 ﾀｲﾌﾟ ﾗｲﾌﾞﾗﾘ"},
        {kLibrary + L"\\1.0\\FLAGS", L"", L"0"},
        {kLibrary + L"\\1.0\\0\\win32", L"", dll},
        {kLibrary + L"\\1.0\\HELPDIR", L"", folder},
        {kInterface, L"", L"IClipwerk"},
        {kInterface + L"\\ProxyStubClsid", L"", proxy},
        {kInterface + L"\\ProxyStubClsid32", L"", proxy},
        {kInterface + L"\\TypeLib", L"", libid},
        {kInterface + L"\\TypeLib", L"Version", L"1.0"},
        {kFramesInterface, L"", L"IClipwerkFrames"},
        {kFramesInterface + L"\\ProxyStubClsid", L"", proxy},
        {kFramesInterface + L"\\ProxyStubClsid32", L"", proxy},
        {kFramesInterface + L"\\TypeLib", L"", libid},
        {kFramesInterface + L"\\TypeLib", L"Version", L"1.0"},
        {kProxy, L"", L"PSFactoryBuffer"},
        {kProxy + L"\\InprocServer32", L"", dll},
        {kProxy + L"\\InprocServer32", L"ThreadingModel", L"Both"},
    };
}

std::string Narrow(const std::wstring& wide) {
    std::string out;
    for (const wchar_t c : wide) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

// The number of classes, interfaces and type libraries, which unregistering gives back.
struct Neighbours {
    long classes = ClassesSubKeyCount(L"CLSID");
    long interfaces = ClassesSubKeyCount(L"Interface");
    long libraries = ClassesSubKeyCount(L"TypeLib");
    bool operator==(const Neighbours&) const = default;
};

class Regsvr32 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(std::optional<DWORD>(0), Unregister(BuiltDllPath())) << "a clean start";
    }
    void TearDown() override {
        ::CoUninitialize();
        EXPECT_EQ(std::optional<DWORD>(0), Unregister(BuiltDllPath()));
    }

    static void ExpectRegisteredAt(const std::wstring& dll) {
        for (const Entry& entry : ExpectedEntries(dll)) {
            EXPECT_EQ(std::optional<std::wstring>(entry.value), ClassesValue(entry.key, entry.name))
                << Narrow(entry.key) << " " << Narrow(entry.name);
        }
        EXPECT_TRUE(HasClassesKey(kClass + L"\\Programmable"));
        EXPECT_EQ(0, ClassesSubKeyCount(kClass + L"\\Programmable"));

        CLSID clsid{};
        for (const std::wstring& progId : {kProgId, kVersionedProgId}) {
            EXPECT_EQ(S_OK, ::CLSIDFromProgID(progId.c_str(), &clsid)) << Narrow(progId);
            EXPECT_TRUE(IsEqualGUID(CLSID_Clipwerk, clsid)) << Narrow(progId);
        }
        LPOLESTR progId = nullptr;
        ASSERT_EQ(S_OK, ::ProgIDFromCLSID(CLSID_Clipwerk, &progId));
        EXPECT_EQ(kVersionedProgId, std::wstring(progId));
        ::CoTaskMemFree(progId);

        // COM finds the DLL's own proxy for both interfaces, and its class object in the DLL.
        for (const IID* iid : {&IID_IClipwerk, &IID_IClipwerkFrames}) {
            CLSID proxy{};
            EXPECT_EQ(S_OK, ::CoGetPSClsid(*iid, &proxy)) << Narrow(GuidText(*iid));
            EXPECT_TRUE(IsEqualGUID(IID_IClipwerk, proxy)) << Narrow(GuidText(*iid));
        }
        IPSFactoryBuffer* proxies = nullptr;
        EXPECT_EQ(S_OK,
                  ::CoGetClassObject(IID_IClipwerk, CLSCTX_INPROC_SERVER, nullptr,
                                     IID_IPSFactoryBuffer, reinterpret_cast<void**>(&proxies)));
        if (proxies != nullptr) {
            proxies->Release();
        }

        IClipwerk* object = nullptr;
        ASSERT_EQ(S_OK, ::CoCreateInstance(CLSID_Clipwerk, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IClipwerk, reinterpret_cast<void**>(&object)));
        EXPECT_NE(nullptr, ::GetModuleHandleW(dll.c_str())) << "COM loaded the registered file";
        ULONG floor = 0;
        EXPECT_EQ(S_OK, object->GetAutoStopRemainSize(&floor));
        EXPECT_EQ(50u, floor);
        object->Release();
    }

    static void ExpectUnregistered(const std::wstring& dll) {
        for (const Entry& entry : ExpectedEntries(dll)) {
            for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
                EXPECT_FALSE(HasClassesKey(entry.key, view)) << Narrow(entry.key) << " " << view;
            }
        }
        EXPECT_FALSE(HasClassesKey(kLibrary));
        CLSID clsid{};
        for (const std::wstring& progId : {kProgId, kVersionedProgId}) {
            EXPECT_EQ(CO_E_CLASSSTRING, ::CLSIDFromProgID(progId.c_str(), &clsid))
                << Narrow(progId);
        }
        for (const IID* iid : {&IID_IClipwerk, &IID_IClipwerkFrames}) {
            CLSID proxy{};
            EXPECT_EQ(REGDB_E_IIDNOTREG, ::CoGetPSClsid(*iid, &proxy)) << Narrow(GuidText(*iid));
        }
        void* object = &object;
        EXPECT_EQ(REGDB_E_CLASSNOTREG,
                  ::CoCreateInstance(CLSID_Clipwerk, nullptr, CLSCTX_INPROC_SERVER, IID_IClipwerk,
                                     &object));
        EXPECT_EQ(nullptr, object);
    }
};

// Registering twice and unregistering twice: every run succeeds, the second registration
// leaves the same keys as the first, and the second unregistration finds nothing to take.
TEST_F(Regsvr32, RegistersTheClassTypeLibraryAndInterfaceAndUnregistersExactlyThem) {
    const std::wstring dll = BuiltDllPath();
    const Neighbours before;
    ASSERT_GT(before.classes, 0);
    ExpectUnregistered(dll);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("registration " + std::to_string(run));
        ASSERT_EQ(std::optional<DWORD>(0), Register(dll));
        ExpectRegisteredAt(dll);
    }
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("unregistration " + std::to_string(run));
        ASSERT_EQ(std::optional<DWORD>(0), Unregister(dll));
        ExpectUnregistered(dll);
        EXPECT_TRUE(before == Neighbours()) << "only the DLL's own keys go";
    }
}

// A class registered by someone else beside ours keeps its keys through our unregistration.
TEST_F(Regsvr32, UnregisteringLeavesAnotherClassAlone) {
    const std::wstring other = L"CLSID\\{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    // The other class goes with the case, whatever happens in it.
    struct Remove {
        const std::wstring& key;
        ~Remove() { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()); }
    } remove{other};
    HKEY key = nullptr;
    ASSERT_EQ(
        ERROR_SUCCESS,
        ::RegCreateKeyExW(HKEY_CLASSES_ROOT, (other + L"\\InprocServer32").c_str(), 0, nullptr, 0,
                          KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr));
    const wchar_t path[] = L"C:\\other.dll";
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(key, nullptr, 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(path), sizeof(path)));
    ::RegCloseKey(key);

    ASSERT_EQ(std::optional<DWORD>(0), Register(BuiltDllPath()));
    ASSERT_EQ(std::optional<DWORD>(0), Unregister(BuiltDllPath()));
    EXPECT_EQ(std::optional<std::wstring>(path), ClassesValue(other + L"\\InprocServer32", L""));
    ExpectUnregistered(BuiltDllPath());
}

// A copy of the DLL in a folder whose name has a space, a single quote and letters beyond
// ASCII: the registry holds that exact path, and COM loads that copy.
TEST_F(Regsvr32, RegistersTheFullPathOfACopyInAFolderWithQuotesAndWideLetters) {
    const Win32TempFolder temp;
    const std::wstring folder = Wide(temp.Path()) + L"o'clock \x00e9t\x00e9 \x97f3\\";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << ::GetLastError();
    const std::wstring copy = folder + L"ClipwerkLib.dll";
    ASSERT_TRUE(::CopyFileW(BuiltDllPath().c_str(), copy.c_str(), TRUE)) << ::GetLastError();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("registration " + std::to_string(run));
        ASSERT_EQ(std::optional<DWORD>(0), Register(copy));
        ExpectRegisteredAt(copy);
    }
    ASSERT_EQ(std::optional<DWORD>(0), Unregister(copy));
    ExpectUnregistered(copy);
    ::CoFreeUnusedLibraries();
}

// A copy of the DLL at a path of exactly `length` UTF-16 units, in folders under `temp`.
std::wstring CopyAtPathOfLength(const std::wstring& temp, size_t length) {
    const std::wstring leaf = L"\\ClipwerkLib.dll";
    std::wstring folder = temp.substr(0, temp.size() - 1);
    while (folder.size() + leaf.size() < length) {
        const size_t room = length - leaf.size() - folder.size() - 1;
        folder += L"\\" + std::wstring(std::min<size_t>(room, 100), L'd');
        if (!::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) {
            return {};
        }
    }
    const std::wstring copy = folder + leaf;
    return ::CopyFileW(BuiltDllPath().c_str(), (L"\\\\?\\" + copy).c_str(), TRUE) ? copy
                                                                                  : std::wstring();
}

// The module name fills the registrar's 260-character buffer: registration fails and writes
// nothing. One character less registers as usual.
TEST_F(Regsvr32, AModulePathThatFillsTheWholeBufferFailsAndRegistersNothing) {
    for (const size_t length : {259u, 260u}) {
        SCOPED_TRACE("a path of " + std::to_string(length));
        const Win32TempFolder temp;
        const std::wstring copy = CopyAtPathOfLength(Wide(temp.Path()), length);
        ASSERT_EQ(length, copy.size());
        const std::optional<DWORD> code = Register(copy);
        ASSERT_TRUE(code.has_value());
        if (length < 260) {
            EXPECT_EQ(0u, *code);
            ExpectRegisteredAt(copy);
            EXPECT_EQ(std::optional<DWORD>(0), Unregister(copy));
        } else {
            EXPECT_EQ(kServerFailed, *code);
        }
        ExpectUnregistered(copy);
        ::CoFreeUnusedLibraries();
    }
}

// regsvr32's exit code tells a failed registration: a file that is no DLL registers nothing.
TEST_F(Regsvr32, AFileThatIsNoDllFailsAndRegistersNothing) {
    const Win32TempFolder temp;
    const std::wstring bogus = Wide(temp.Path()) + L"NotADll.dll";
    const HANDLE file = ::CreateFileW(bogus.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, "not a DLL", 9, &written, nullptr));
    ::CloseHandle(file);
    for (const std::wstring& dll : {bogus, Wide(temp.Path()) + L"Missing.dll"}) {
        const std::optional<DWORD> code = Register(dll);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(kLoadFailed, *code) << Narrow(dll);
    }
    ExpectUnregistered(BuiltDllPath());
}

}  // namespace
}  // namespace clipwerk::test
