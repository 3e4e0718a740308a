// Each dual interface describes itself: GetTypeInfo through IClipwerkFrames gives its own
// functions, properties, DISPIDs and parameters, and through IClipwerk the eleven methods only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/variants.h"

namespace clipwerk::test {
namespace {

// Checks what two dual interfaces of one object report about themselves at run time. The helpers
// fetch an IClipwerkTypeInfo through an IDispatch pointer and flatten its function descriptions
// into text lines, so a whole table is compared with a literal list in one expectation. Strings
// from the type information belong to the caller: Take copies one and frees it, so a BSTR goes
// through it once, and null becomes empty text. Interface pointers are counted by hand, and the
// tests release each one they obtain.
std::u16string Take(BSTR bstr) {
    std::u16string text = bstr != nullptr ? std::u16string(bstr, SysStringLen(bstr)) : u"";
    SysFreeString(bstr);
    return text;
}

// The interface's own IDispatch half, as a script engine holds it.
IClipwerkFrames* FramesOf(IClipwerk* object) {
    // Stays null if the query fails, since EXPECT_EQ records the failure and carries on; the
    // caller must test for null. On success the caller owns the added reference.
    void* found = nullptr;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IClipwerkFrames, &found));
    return static_cast<IClipwerkFrames*>(found);
}

// Copying char by char into UTF-16 is enough here because to_string yields only ASCII digits and a
// minus sign.
std::u16string Number(int value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

IClipwerkTypeInfo* InfoOf(IDispatch* dispatch) {
    IClipwerkTypeInfo* info = nullptr;
    EXPECT_EQ(S_OK, dispatch->GetTypeInfo(0, 0, &info));
    return info;
}

// One line per function, in index order: name, DISPID, slot, an optional get or put, then
// name:type for each parameter. The property with DISPID 104 becomes "Progress 104 slot 10 get
// pwProgress:unsigned short*". The caller keeps its reference to info.
std::vector<std::u16string> Describe(IClipwerkTypeInfo* info) {
    std::vector<std::u16string> lines;
    UINT count = 0;
    EXPECT_EQ(S_OK, info->GetFuncCount(&count));
    for (UINT i = 0; i < count; ++i) {
        const ClipwerkFuncDesc* desc = nullptr;
        EXPECT_EQ(S_OK, info->GetFuncDesc(i, &desc));
        std::u16string line = std::u16string(desc->name) + u" " + Number(desc->memid) + u" slot " +
                              Number(static_cast<int>(desc->slot));
        // A plain method matches neither test and gets no marker.
        line += desc->invkind == DISPATCH_PROPERTYGET ? u" get" : u"";
        line += desc->invkind == DISPATCH_PROPERTYPUT ? u" put" : u"";
        for (UINT p = 0; p < desc->cParams; ++p) {
            line += u" " + std::u16string(desc->params[p].name) + u":" + desc->params[p].typeName;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(FramesTypeInfo, DescribesItsOwnFunctionsPropertiesAndParameters) {
    ObjectRef object;
    IClipwerkFrames* frames = FramesOf(object.get());
    ASSERT_NE(nullptr, frames);
    UINT count = 0;
    EXPECT_EQ(S_OK, frames->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    IClipwerkTypeInfo* none = nullptr;
    // With a count of 1, index 0 is the only valid one.
    EXPECT_EQ(DISP_E_BADINDEX, frames->GetTypeInfo(1, 0, &none));
    EXPECT_EQ(E_POINTER, frames->GetTypeInfo(0, 0, nullptr));

    IClipwerkTypeInfo* info = InfoOf(frames);
    ASSERT_NE(nullptr, info);
    GUID guid{};
    EXPECT_EQ(S_OK, info->GetTypeGuid(&guid));
    EXPECT_TRUE(IsEqualGUID(IID_IClipwerkFrames, guid));
    BSTR name = nullptr;
    BSTR help = nullptr;
    // MEMBERID_NIL asks for the interface's own name and help instead of a member's.
    EXPECT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr));
    EXPECT_EQ(u"IClipwerkFrames", Take(name));
    EXPECT_EQ(u"IClipwerkFrames Interface", Take(help));
    // Order counts, as the vectors are compared element by element. Slots begin at 7 because
    // IUnknown takes 0 to 2 and IDispatch 3 to 6; they run on without a gap where the DISPIDs jump
    // from 107 to 110.
    const std::vector<std::u16string> expected = {
        u"InitDivideFrames 101 slot 7 bstrInFileName:BSTR varFileNames:VARIANT varFrames:VARIANT",
        u"DoDivide 102 slot 8",
        u"Stop 103 slot 9",
        u"Progress 104 slot 10 get pwProgress:unsigned short*",
        u"AutoStopRemainSize 105 slot 11 get pdwStopRemainSize:unsigned long*",
        u"SetHandler 106 slot 12 varHandler:VARIANT",
        u"Wait 107 slot 13 lTimeoutMs:long pbEnded:VARIANT_BOOL*",
        u"State 110 slot 14 get pulState:unsigned long*",
        u"LastFailure 111 slot 15 get pbstrLastFailure:BSTR*",
        u"InitCombine 112 slot 16 varInFileNames:VARIANT bstrOutFileName:BSTR",
        u"DoCombine 113 slot 17",
    };
    EXPECT_EQ(expected, Describe(info));
    EXPECT_EQ(S_OK, info->GetDocumentation(104, &name, &help, nullptr, nullptr));
    EXPECT_EQ(u"Progress", Take(name));
    EXPECT_EQ(u"The running job's progress in percent", Take(help));

    // Its names are its own: IClipwerk's methods are no members of this interface.
    BSTR names[2] = {};
    UINT got = 0;
    // The method's name comes first, then its parameters. The array has room for two, so only the
    // first of the three parameters is returned.
    ASSERT_EQ(S_OK, info->GetNames(101, names, 2, &got));
    EXPECT_EQ(2u, got);
    EXPECT_EQ(u"InitDivideFrames", Take(names[0]));
    EXPECT_EQ(u"bstrInFileName", Take(names[1]));
    // DISPID 3 is StopProcess on IClipwerk, so finding it here would mean the two tables were
    // mixed.
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, info->GetNames(3, names, 2, &got));
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, info->GetDocumentation(13, &name, nullptr, nullptr, nullptr));
    auto* stopProcess = const_cast<OLECHAR*>(reinterpret_cast<const OLECHAR*>(u"StopProcess"));
    // Lower case on purpose: the member is "Progress", and the lookup must ignore case to give
    // 104.
    auto* progress = const_cast<OLECHAR*>(reinterpret_cast<const OLECHAR*>(u"progress"));
    MEMBERID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, info->GetIDsOfNames(&stopProcess, 1, &id));
    EXPECT_EQ(S_OK, info->GetIDsOfNames(&progress, 1, &id));
    EXPECT_EQ(104, id);

    // The property is read through the type information, on the frames pointer.
    VARIANT result = V(VT_EMPTY);
    // The property's out parameter is not passed as an argument; its value comes back in result.
    DISPPARAMS noArgs{nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_FALSE,
              info->Invoke(frames, 104, DISPATCH_PROPERTYGET, &noArgs, &result, nullptr, nullptr));
    EXPECT_EQ(VT_I4, result.vt);  // widened for scripts, as through IDispatch
    EXPECT_EQ(100, result.lVal);  // no job running
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
              info->Invoke(frames, 8, DISPATCH_METHOD, &noArgs, &result, nullptr, nullptr));

    // Cached: the same instance again, a different one from IClipwerk's.
    IClipwerkTypeInfo* again = InfoOf(frames);
    // Even for the same instance, each GetTypeInfo call adds a reference, hence separate releases
    // of info and again below.
    EXPECT_EQ(info, again);
    IClipwerkTypeInfo* first = InfoOf(object.get());
    EXPECT_NE(info, first);
    first->Release();
    again->Release();
    info->Release();
    frames->Release();
}

TEST(FramesTypeInfo, IClipwerkStillDescribesOnlyItsElevenMethods) {
    ObjectRef object;
    IClipwerkTypeInfo* info = InfoOf(object.get());
    ASSERT_NE(nullptr, info);
    UINT count = 0;
    EXPECT_EQ(S_OK, info->GetFuncCount(&count));
    EXPECT_EQ(11u, count);
    auto* stop = const_cast<OLECHAR*>(reinterpret_cast<const OLECHAR*>(u"Stop"));
    MEMBERID id = 0;
    // The reverse check: Stop and DISPID 104 exist on IClipwerkFrames, so both lookups must fail
    // here.
    EXPECT_EQ(DISP_E_UNKNOWNNAME, info->GetIDsOfNames(&stop, 1, &id));
    BSTR name = nullptr;
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND,
              info->GetDocumentation(104, &name, nullptr, nullptr, nullptr));
    info->Release();
}

}  // namespace
}  // namespace clipwerk::test
