// Where the stand-ins of the automation services refuse what the system's own (as Wine has it)
// lets through or does not check: a number that does not fit an unsigned type, a variant that
// holds no number, a type the library never converts to, and null pointers.
#include <gtest/gtest.h>

#include <cstdint>

#include "clipwerk/error_info.h"
#include "clipwerk/safearray.h"
#include "tests/support/variants.h"

namespace clipwerk::test {
namespace {

struct Refusal {
    const char* what;
    VARIANT source;
    VARTYPE target;
    HRESULT result;
};

VARIANT Bool(VARIANT_BOOL value) {
    VARIANT v = V(VT_BOOL);
    v.boolVal = value;
    return v;
}

VARIANT Ui8(uint64_t value) {
    VARIANT v = V(VT_UI8);
    v.ullVal = value;
    return v;
}

TEST(PlatformStandIns, TheCoercionRefusesWhatDoesNotFitItsTarget) {
    const Refusal refusals[] = {
        {"true is no unsigned number", Bool(VARIANT_TRUE), VT_UI1, DISP_E_OVERFLOW},
        {"below an unsigned int", I4(-1), VT_UINT, DISP_E_OVERFLOW},
        {"below an unsigned long", I8(-1), VT_UI4, DISP_E_OVERFLOW},
        {"an unsigned 64-bit past the signed", Ui8(uint64_t{1} << 63), VT_I8, DISP_E_OVERFLOW},
        {"a null reference", Ref(VT_I4, nullptr), VT_I4, DISP_E_TYPEMISMATCH},
        {"a type that holds no number", V(VT_DISPATCH), VT_I4, DISP_E_TYPEMISMATCH},
        {"a target that is no integer", I4(1), VT_R8, DISP_E_TYPEMISMATCH},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(VariantChangeType(&out, &r.source, 0, r.target), r.result);
        EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the destination alone";
    }
    VARIANT v = I4(1);
    EXPECT_EQ(VariantChangeType(nullptr, &v, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&v, nullptr, 0, VT_I4), E_INVALIDARG);
}

TEST(PlatformStandIns, TheErrorObjectRefusesNullPointers) {
    EXPECT_EQ(CreateErrorInfo(nullptr), E_POINTER);
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, nullptr), E_POINTER);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    EXPECT_EQ(info->GetSource(nullptr), E_POINTER);
    EXPECT_EQ(info->GetDescription(nullptr), E_POINTER);
    EXPECT_EQ(info->GetHelpFile(nullptr), E_POINTER);
    EXPECT_EQ(info->GetGUID(nullptr), E_POINTER);
    EXPECT_EQ(info->GetHelpContext(nullptr), E_POINTER);
    info->Release();
    create->Release();
}

}  // namespace
}  // namespace clipwerk::test
