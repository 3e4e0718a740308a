// What only the system's automation does for a dispatch client on Windows: the coercions of
// VariantChangeType beyond the integer and double types, and arrays made by oleaut32's own
// SafeArrayCreate, which a list refuses unless it is one-dimensional.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// The name is copied into a mutable string because GetIDsOfNames takes non-const OLECHAR pointers.
// A failed lookup is recorded without ending the test, so the caller still goes on to Invoke.
DISPID IdOf(IClipwerk* object, const wchar_t* name) {
    std::wstring text = name;
    OLECHAR* names[] = {text.data()};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << name;
    return id;
}

// Takes the arguments in the order the method declares them and reverses them, since DISPPARAMS
// holds the last argument first. The VARIANTs are copied bit by bit, so strings and arrays in them
// stay the caller's to free.
HRESULT Call(IClipwerk* object, const wchar_t* name, std::vector<VARIANT> args,
             UINT* argErr = nullptr) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO excep{};
    UINT unused = 0;
    const HRESULT hr = object->Invoke(IdOf(object, name), IID_NULL, 0, DISPATCH_METHOD, &params,
                                      nullptr, &excep, argErr != nullptr ? argErr : &unused);
    // Strings in EXCEPINFO belong to the caller of Invoke. The structure starts zeroed, so on a
    // call that fills none these free null, which does nothing.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return hr;
}

ULONG Floor(IClipwerk* object) {
    VARIANT floor;
    VariantInit(&floor);
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &floor;
    EXPECT_EQ(S_OK, Call(object, L"GetAutoStopRemainSize", {ref}));
    EXPECT_EQ(VT_I4, floor.vt);
    return static_cast<ULONG>(floor.lVal);
}

// The floor is the value read back after the call: the converted argument on success, or the 9 set
// beforehand when the call is refused.
struct SystemCoercion {
    const char* name;
    VARIANT arg;
    HRESULT expected;
    ULONG floor;
};

// VT_CY is a 64-bit integer scaled by 10,000, so 25000 stands for 2.5 and -10000 for -1.
VARIANT Currency(LONGLONG tenThousandths) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_CY;
    v.cyVal.int64 = tenThousandths;
    return v;
}

VARIANT Date(double days) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DATE;
    v.date = days;
    return v;
}

// Borrows the string: the Bstr it came from must outlive the VARIANT, which must not be cleared.
VARIANT Text(BSTR text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}

TEST(SystemDispatch, TakesWhatVariantChangeTypeConverts) {
    Bstr hex(std::string("&H10"));
    Bstr letters(std::string("ten"));
    const std::vector<SystemCoercion> cases = {
        {"Currency", Currency(25000), S_OK, 2},  // 2.5 rounds to the even 2
        {"Date", Date(3.0), S_OK, 3},
        {"HexText", Text(hex.get()), S_OK, 16},
        {"Words", Text(letters.get()), DISP_E_TYPEMISMATCH, 9},
        {"NegativeCurrency", Currency(-10000), DISP_E_OVERFLOW, 9},
    };
    ObjectRef object;
    for (const SystemCoercion& c : cases) {
        // Resets the floor through the virtual table, so a refused case shows 9 and not what the
        // case before it left.
        object->SetAutoStopDiskRemainSize(9);
        EXPECT_EQ(c.expected, Call(object.get(), L"SetAutoStopDiskRemainSize", {c.arg})) << c.name;
        EXPECT_EQ(c.floor, Floor(object.get())) << c.name;
    }
}

TEST(SystemDispatch, AListIsOneDimensional) {
    TempDir dir;
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* square = SafeArrayCreate(VT_BSTR, 2, bounds);
    ASSERT_NE(nullptr, square);
    VARIANT list;
    VariantInit(&list);
    list.vt = VT_ARRAY | VT_BSTR;
    list.parray = square;
    VARIANT count;
    VariantInit(&count);
    count.vt = VT_I4;
    count.lVal = 2;
    Bstr output(dir.File("out.wav"));
    ObjectRef object;
    // The 99 is no valid index here, so the 2 checked below must come from Invoke. It counts in
    // the reversed array: output is 0, count 1, list 2.
    UINT argErr = 99;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(object.get(), L"InitMultiCombineWave",
                                        {list, count, Text(output.get())}, &argErr));
    EXPECT_EQ(2u, argErr);
    // The VARIANT only borrowed the array, so the test destroys it. S_OK also shows that the
    // refused call left no lock on it, because a locked array cannot be destroyed.
    EXPECT_EQ(S_OK, SafeArrayDestroy(square));
}

// Each dual interface's IDispatch hands out its own interface half from the type library: through
// IClipwerkFrames its eleven members with their DISPIDs, the properties as property gets.
TEST(SystemDispatch, EachInterfaceGivesItsOwnTypeInformation) {
    ObjectRef object;
    void* found = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IClipwerkFrames, &found));
    auto* frames = static_cast<IClipwerkFrames*>(found);
    struct Expected {
        IDispatch* dispatch;
        const IID* iid;
        UINT functions;
        MEMBERID first;
    };
    const Expected cases[] = {{object.get(), &IID_IClipwerk, 11, 3},
                              {frames, &IID_IClipwerkFrames, 11, 101}};
    for (const Expected& want : cases) {
        ITypeInfo* info = nullptr;
        ASSERT_EQ(S_OK, want.dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
        EXPECT_TRUE(IsEqualGUID(*want.iid, attr->guid)) << want.first;
        EXPECT_EQ(TKIND_INTERFACE, attr->typekind);
        EXPECT_EQ(want.functions, attr->cFuncs);
        info->ReleaseTypeAttr(attr);
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(S_OK, info->GetFuncDesc(0, &desc));
        EXPECT_EQ(want.first, desc->memid);
        info->ReleaseFuncDesc(desc);
        info->Release();
    }
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, frames->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
    FUNCDESC* progress = nullptr;
    ASSERT_EQ(S_OK, info->GetFuncDesc(3, &progress));
    EXPECT_EQ(104, progress->memid);
    EXPECT_EQ(INVOKE_PROPERTYGET, progress->invkind);
    EXPECT_EQ(1, progress->cParams);
    EXPECT_NE(0, progress->lprgelemdescParam[0].paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
    info->ReleaseFuncDesc(progress);
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::wstring(L"IClipwerkFrames"), std::wstring(name));
    SysFreeString(name);
    info->Release();
    frames->Release();
}

}  // namespace
}  // namespace clipwerk::test
