// The error object's stand-in keeps what it is given, hands each string out as a new BSTR (none
// for a string never set) and answers for both of its interfaces, as the system's does. Built on
// Windows too, against the system's own.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "clipwerk/bstr.h"
#include "clipwerk/error_info.h"

namespace {

using OleString = std::basic_string<OLECHAR>;

// Nothing for a null BSTR.
std::optional<OleString> Take(BSTR text) {
    std::optional<OleString> out;
    if (text != nullptr) {
        out = OleString(text, SysStringLen(text));
    }
    SysFreeString(text);
    return out;
}

struct Strings {
    std::optional<OleString> source;
    std::optional<OleString> description;
    std::optional<OleString> helpFile;
};

Strings Read(IErrorInfo* info) {
    BSTR source = nullptr;
    BSTR description = nullptr;
    BSTR helpFile = nullptr;
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(info->GetDescription(&description), S_OK);
    EXPECT_EQ(info->GetHelpFile(&helpFile), S_OK);
    return {Take(source), Take(description), Take(helpFile)};
}

const IID kSomeInterface = {0x6B1E2F3A, 0x8C4D, 0x4E5F, {0x9A, 0x7B, 1, 2, 3, 4, 5, 6}};

TEST(PlatformCreateErrorInfo, KeepsWhatItIsGivenAndCopiesIt) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    ASSERT_NE(create, nullptr);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);

    // Nothing until filled in.
    GUID guid = kSomeInterface;
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, IID_NULL));
    const Strings empty = Read(info);
    EXPECT_EQ(empty.source, std::nullopt);
    EXPECT_EQ(empty.description, std::nullopt);
    EXPECT_EQ(empty.helpFile, std::nullopt);

    OleString source = OLESTR("Lib.Thing.1");
    OleString description = OLESTR("C:\\out\\b\u00e4d.wav: cannot create it");
    OleString helpFile = OLESTR("help.chm");
    EXPECT_EQ(create->SetGUID(kSomeInterface), S_OK);
    EXPECT_EQ(create->SetSource(source.data()), S_OK);
    EXPECT_EQ(create->SetDescription(description.data()), S_OK);
    EXPECT_EQ(create->SetHelpFile(helpFile.data()), S_OK);
    EXPECT_EQ(create->SetHelpContext(42), S_OK);
    // The object holds copies: the caller's strings may go at once.
    source.assign(source.size(), u'x');
    description.clear();
    create->Release();

    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, kSomeInterface));
    const Strings kept = Read(info);
    EXPECT_EQ(kept.source, OLESTR("Lib.Thing.1"));
    EXPECT_EQ(kept.description, OLESTR("C:\\out\\b\u00e4d.wav: cannot create it"));
    EXPECT_EQ(kept.helpFile, OLESTR("help.chm"));
    DWORD context = 0;
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 42u);
    info->Release();
}

TEST(PlatformCreateErrorInfo, AnswersForItsInterfacesOnly) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    for (const IID* iid : {&IID_IUnknown, &IID_IErrorInfo, &IID_ICreateErrorInfo}) {
        void* p = nullptr;
        EXPECT_EQ(create->QueryInterface(*iid, &p), S_OK);
        ASSERT_NE(p, nullptr);
        static_cast<IUnknown*>(p)->Release();
    }
    void* other = &create;
    EXPECT_EQ(create->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    // Both interfaces count on one object: it lives while either is held.
    EXPECT_EQ(create->Release(), 1u);
    EXPECT_EQ(info->Release(), 0u);
}

}  // namespace
