// A client written against what the build makes from ClipwerkLib.idl, the header ClipwerkLib_h.h
// and the identifiers ClipwerkLib_i.c, and nothing of the project's own headers: the DLL answers
// to the identifiers the IDL gives, and the IDL's virtual table reaches the methods that the DLL
// implements, each in its slot.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "ClipwerkLib_h.h"

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

std::wstring DllPath() {
    const std::string path = CLIPWERK_DLL;
    return std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
}

class IdlClient : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ::LoadLibraryW(DllPath().c_str());
        ASSERT_NE(module_, nullptr) << ::GetLastError();
        const auto getClassObject = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_, "DllGetClassObject")));
        ASSERT_NE(getClassObject, nullptr);
        IClassFactory* factory = nullptr;
        ASSERT_EQ(S_OK, getClassObject(CLSID_Clipwerk, IID_IClassFactory,
                                       reinterpret_cast<void**>(&factory)));
        EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IClipwerk,
                                                reinterpret_cast<void**>(&object_)));
        factory->Release();
        ASSERT_NE(object_, nullptr);
    }
    void TearDown() override {
        if (object_ != nullptr) {
            EXPECT_EQ(0u, object_->Release());
        }
        if (module_ != nullptr) {
            ::FreeLibrary(module_);
        }
    }

    HMODULE module_ = nullptr;
    IClipwerk* object_ = nullptr;
};

HRESULT WaitUntilIdle(IClipwerk* object, USHORT* progress) {
    HRESULT hr = object->GetCurrentProgress(progress);
    for (int i = 0; hr == S_OK && i < 5000; ++i) {
        ::Sleep(2);
        hr = object->GetCurrentProgress(progress);
    }
    return hr;
}

// Each call lands in its own method: a setting made through one slot is read back through
// another, and each call's result is the one its own method gives.
TEST_F(IdlClient, ReachesEachMethodInItsSlot) {
    EXPECT_EQ(S_OK, object_->SetAutoStopDiskRemainSize(7));
    ULONG floor = 0;
    EXPECT_EQ(S_OK, object_->GetAutoStopRemainSize(&floor));
    EXPECT_EQ(7u, floor);
    EXPECT_EQ(S_OK, object_->SetClientHwnd(nullptr));
    EXPECT_EQ(S_OK, object_->SetMessageSize(2));
    EXPECT_EQ(S_OK, object_->SetMessageId(1, WM_APP + 2));
    EXPECT_EQ(E_FAIL, object_->SetMessageId(2, WM_APP + 3)) << "beyond the table of two";
    EXPECT_EQ(S_OK, object_->StopProcess());
    USHORT progress = 0;
    EXPECT_EQ(S_FALSE, object_->GetCurrentProgress(&progress)) << "no job has run";
    EXPECT_EQ(100, progress);
    // With nothing prepared a start runs a worker that does nothing.
    EXPECT_EQ(S_OK, object_->DoMultiDivide());
    EXPECT_EQ(S_FALSE, WaitUntilIdle(object_, &progress));
    EXPECT_EQ(S_OK, object_->DoMultiCombine());
    EXPECT_EQ(S_FALSE, WaitUntilIdle(object_, &progress));

    BSTR missing = ::SysAllocString(L"Z:\\no such folder\\none.wav");
    BSTR names[] = {::SysAllocString(L"Z:\\no such folder\\a.wav")};
    ULONG lengths[] = {0};
    EXPECT_TRUE(FAILED(object_->InitMultiDivideWave(missing, 1, names, lengths)));
    EXPECT_TRUE(FAILED(object_->InitMultiCombineWave(names, 1, missing)));
    ::SysFreeString(names[0]);
    ::SysFreeString(missing);
}

// The type library inside the DLL carries the library identifier of the IDL's identifiers, and
// IDispatch on the object describes the interface of the IDL's IID with the IDL's help strings.
TEST_F(IdlClient, FindsTheIdlsIdentifiersInTheDllsTypeLibrary) {
    ITypeLib* library = nullptr;
    ASSERT_EQ(S_OK, ::LoadTypeLibEx(DllPath().c_str(), REGKIND_NONE, &library));
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, library->GetLibAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(LIBID_CLIPWERKLIBLib, attributes->guid));
    library->ReleaseTLibAttr(attributes);
    ITypeInfo* coclass = nullptr;
    EXPECT_EQ(S_OK, library->GetTypeInfoOfGuid(CLSID_Clipwerk, &coclass));
    if (coclass != nullptr) {
        coclass->Release();
    }
    library->Release();

    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, object_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
    TYPEATTR* type = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&type));
    EXPECT_TRUE(IsEqualGUID(IID_IClipwerk, type->guid));
    info->ReleaseTypeAttr(type);
    // The help strings as the IDL has them: this program runs in a Japanese locale, whose code
    // page is the one the type library stores.
    BSTR help = nullptr;
    EXPECT_EQ(S_OK, info->GetDocumentation(9, nullptr, &help, nullptr, nullptr));
    EXPECT_STREQ(L"ﾒｿｯﾄﾞ DoMultiDivide", help);
    ::SysFreeString(help);
    info->Release();
}

}  // namespace
