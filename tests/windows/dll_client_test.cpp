// ClipwerkLib.dll as a Windows client meets it: loaded by its path, its class object taken from
// DllGetClassObject, every call through the virtual table and IDispatch in the system's calling
// convention, and the DLL unloaded once DllCanUnloadNow agrees.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "clipwerk/clipwerk.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();

// Goes through u8string so that the bytes are read as UTF-8; a path built from a plain std::string
// on Windows would read them in the active code page.
std::wstring Wide(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

// Loads the DLL afresh for each test and frees it afterwards. A test must release every interface
// pointer before it ends, because the virtual tables and the code behind them lie in the module
// that TearDown frees.
class Dll : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ::LoadLibraryW(Wide(CLIPWERK_DLL).c_str());
        // A fatal failure here skips the test body but not TearDown, which therefore checks the
        // module handle for null.
        ASSERT_NE(module_, nullptr) << ::GetLastError();
        getClassObject_ = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_, "DllGetClassObject")));
        canUnload_ = reinterpret_cast<CanUnloadFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_, "DllCanUnloadNow")));
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnload_, nullptr);
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Tests within one process share the name, and TearDown removes the folder between
        // them.
        folder_ = std::filesystem::temp_directory_path() /
                  ("clipwerk-dll-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // With the error code overload a folder that cannot be removed raises no exception, and
        // the module is still freed.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        if (module_ != nullptr) {
            ::FreeLibrary(module_);
        }
    }
    // Returns an object with one reference that the caller must release, or null after a recorded
    // failure. The factory is released at once, so the object's own reference is what the later
    // unload checks depend on.
    IClipwerk* Create() {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(S_OK, getClassObject_(CLSID_Clipwerk, IID_IClassFactory,
                                        reinterpret_cast<void**>(&factory)));
        if (factory == nullptr) {
            return nullptr;
        }
        IClipwerk* object = nullptr;
        EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IClipwerk,
                                                reinterpret_cast<void**>(&object)));
        factory->Release();
        return object;
    }
    std::string File(const std::string& name) const { return (folder_ / name).string(); }

    HMODULE module_ = nullptr;
    GetClassObjectFn getClassObject_ = nullptr;
    CanUnloadFn canUnload_ = nullptr;
    std::filesystem::path folder_;
};

// Polls while the query answers S_OK, which means the job still runs; S_FALSE is the normal end,
// and a failure code is passed on as the job's outcome. After 10000 sleeps of 2 ms, at least 20
// seconds, it gives up and returns S_OK, which fails a caller that expects S_FALSE.
HRESULT WaitForJob(IClipwerk* object) {
    USHORT percent = 0;
    HRESULT hr = object->GetCurrentProgress(&percent);
    for (int i = 0; hr == S_OK && i < 10000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        hr = object->GetCurrentProgress(&percent);
    }
    return hr;
}

// A divide through the virtual table: the arguments arrive where the DLL expects them, the
// pieces hold the source's audio, and the DLL may unload after the last release.
TEST_F(Dll, DividesThroughTheVirtualTableAndUnloadsAfterTheLastRelease) {
    const PcmFormat format = PcmFormat::Mono(8000);
    // Three stretches of 16000 bytes. The length 1000 below takes the first 16000 for p1.wav, and
    // the closing 0 gives p2.wav the remaining 32000.
    const Bytes audio = PatternAudio(16000 * 3, 5);
    WriteFile(File("source.wav"), CanonicalWave(format, audio));
    IClipwerk* object = Create();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(S_FALSE, canUnload_()) << "an object lives";

    EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(1));
    ULONG floor = 0;
    EXPECT_EQ(S_OK, object->GetAutoStopRemainSize(&floor));
    EXPECT_EQ(1u, floor);
    // The interface takes BSTRs, which carry their length in front of the text, so plain wide
    // strings would not do. They are freed only once the job has ended, which keeps them valid for
    // as long as the worker could read them.
    BSTR source = ::SysAllocString(Wide(File("source.wav")).c_str());
    BSTR names[] = {::SysAllocString(Wide(File("p1.wav")).c_str()),
                    ::SysAllocString(Wide(File("p2.wav")).c_str())};
    ULONG lengths[] = {1000, 0};
    EXPECT_EQ(S_OK, object->InitMultiDivideWave(source, 2, names, lengths));
    EXPECT_EQ(S_OK, object->DoMultiDivide());
    EXPECT_EQ(S_FALSE, WaitForJob(object));
    for (BSTR name : {source, names[0], names[1]}) {
        ::SysFreeString(name);
    }
    EXPECT_EQ(CanonicalWave(format, Bytes(audio.begin(), audio.begin() + 16000)),
              ReadFile(File("p1.wav")));
    EXPECT_EQ(CanonicalWave(format, Bytes(audio.begin() + 16000, audio.end())),
              ReadFile(File("p2.wav")));

    // Zero proves that this was the last reference, so the S_OK that follows can be set against
    // the S_FALSE seen while the object lived.
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(S_OK, canUnload_());
}

// IDispatch through the system's types: names to DISPIDs, a call with a variant argument, and
// the system's ITypeInfo from the DLL's own type library that describes the methods.
TEST_F(Dll, DispatchesByNameAndDescribesItselfWithTheSystemsTypeInfo) {
    IClipwerk* object = Create();
    ASSERT_NE(object, nullptr);
    // This is a second reference to the same object. It has to be released before the final
    // Release can return 0.
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));

    // All lower case on purpose: the lookup must ignore case, as Automation names do. The array is
    // writable because the parameter is not const.
    OLECHAR name[] = L"setautostopdiskremainsize";
    OLECHAR* names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    // Clients may store these numbers when they are built, so a renumbered method would break them
    // even though lookup by name still worked.
    EXPECT_EQ(12, id);
    VARIANT argument;
    ::VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = 42;
    // One positional argument and no named ones. Result, exception and argument index are all
    // passed as null, which Invoke must accept.
    DISPPARAMS params{&argument, nullptr, 1, 0};
    EXPECT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                     nullptr, nullptr, nullptr));
    // Reading the value back through the virtual table shows that the dispatch call reached the
    // same object's state.
    ULONG floor = 0;
    EXPECT_EQ(S_OK, object->GetAutoStopRemainSize(&floor));
    EXPECT_EQ(42u, floor);

    UINT count = 0;
    EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
    OLECHAR method[] = L"DoMultiDivide";
    OLECHAR* methods[] = {method};
    MEMBERID memid = 0;
    EXPECT_EQ(S_OK, info->GetIDsOfNames(methods, 1, &memid));
    // The type information must give the same numbers as the object's own GetIDsOfNames; a caller
    // may bind through either.
    EXPECT_EQ(9, memid);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
    EXPECT_EQ(TKIND_INTERFACE, attributes->typekind);
    EXPECT_TRUE(IsEqualGUID(IID_IClipwerk, attributes->guid));
    // Counts only the methods IClipwerk adds, from StopProcess to GetAutoStopRemainSize, and not
    // those inherited from IDispatch and IUnknown. A method added to the interface changes this
    // number.
    EXPECT_EQ(11, attributes->cFuncs);
    // The attributes are memory owned by the type information, so they go back through it, and
    // before it is released itself.
    info->ReleaseTypeAttr(attributes);
    // The description is the DLL's type library, with its help strings and its library.
    BSTR help = nullptr;
    // MEMBERID_NIL asks for the documentation of the interface itself instead of one of its
    // methods.
    EXPECT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, nullptr, &help, nullptr, nullptr));
    EXPECT_STREQ(L"IClipwerk Interface", help);
    ::SysFreeString(help);
    ITypeLib* library = nullptr;
    UINT index = 0;
    ASSERT_EQ(S_OK, info->GetContainingTypeLib(&library, &index));
    TLIBATTR* libraryAttributes = nullptr;
    ASSERT_EQ(S_OK, library->GetLibAttr(&libraryAttributes));
    EXPECT_TRUE(IsEqualGUID(LIBID_CLIPWERKLIBLib, libraryAttributes->guid));
    EXPECT_EQ(1, libraryAttributes->wMajorVerNum);
    EXPECT_EQ(0, libraryAttributes->wMinorVerNum);
    library->ReleaseTLibAttr(libraryAttributes);
    library->Release();
    info->Release();

    dispatch->Release();
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(S_OK, canUnload_());
}

}  // namespace
}  // namespace clipwerk::test
