// The coercion's stand-in converts a script's value to an integer type as the system does: the
// rounding of a half, text with blanks and exponents, each target type's own range, and a
// destination that is the source itself. Built on Windows too, against the system's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "clipwerk/bstr.h"
#include "clipwerk/safearray.h"
#include "tests/support/test_env.h"
#include "tests/support/variants.h"

namespace clipwerk::test {
namespace {

struct Case {
    const char* what;
    VARIANT source;
    VARTYPE target;
    HRESULT result;
    int64_t value;  // read from the target type's own member
};

int64_t ValueOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_I1:
            return v.cVal;
        case VT_UI1:
            return v.bVal;
        case VT_I2:
            return v.iVal;
        case VT_UI2:
            return v.uiVal;
        case VT_I4:
            return v.lVal;
        case VT_UI4:
            return v.ulVal;
        case VT_INT:
            return v.intVal;
        case VT_UINT:
            return v.uintVal;
        default:
            return v.llVal;
    }
}

VARIANT Short(SHORT value) {
    VARIANT v = V(VT_I2);
    v.iVal = value;
    return v;
}

VARIANT Bool(VARIANT_BOOL value) {
    VARIANT v = V(VT_BOOL);
    v.boolVal = value;
    return v;
}

TEST(PlatformVariantChange, ConvertsAsTheSystemDoes) {
    const Bstr blanks(" \t42 ");
    const Bstr exponent("+1.5e3");
    const Bstr half("-2.5");
    const Bstr letters("12a");
    const Bstr empty("   ");
    const Bstr huge("99999999999999999999");
    const Bstr lowest("-9223372036854775808");
    const Bstr pastHighest("9223372036854775808");
    LONG referenced = -7;
    const Case cases[] = {
        {"empty is 0", V(VT_EMPTY), VT_I4, S_OK, 0},
        {"a half rounds down to even", R8(2.5), VT_I4, S_OK, 2},
        {"a half rounds up to even", R8(3.5), VT_UI2, S_OK, 4},
        {"a negative half of text", Str(half.get()), VT_I8, S_OK, -2},
        {"text with blanks", Str(blanks.get()), VT_UI4, S_OK, 42},
        {"text with a sign and an exponent", Str(exponent.get()), VT_INT, S_OK, 1500},
        {"text with letters", Str(letters.get()), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"text of blanks only", Str(empty.get()), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"text beyond every type", Str(huge.get()), VT_I8, DISP_E_OVERFLOW, 0},
        {"text of the lowest 64-bit", Str(lowest.get()), VT_I8, S_OK, INT64_MIN},
        {"text one past the highest 64-bit", Str(pastHighest.get()), VT_I8, DISP_E_OVERFLOW, 0},
        {"true is -1", Bool(VARIANT_TRUE), VT_I2, S_OK, -1},
        {"one past an unsigned short", I4(65536), VT_UI2, DISP_E_OVERFLOW, 0},
        {"the top of a long", I8(2147483647), VT_I4, S_OK, 2147483647},
        {"a half past the top rounds out", R8(2147483647.5), VT_I4, DISP_E_OVERFLOW, 0},
        {"the bottom of a signed byte", I4(-128), VT_I1, S_OK, -128},
        {"by reference", Ref(VT_I4, &referenced), VT_I4, S_OK, -7},
        // A negative value is no unsigned one (the system's own coercion keeps a long's bits
        // into an unsigned long, which the stand-in refuses: see platform_standins_test).
        {"a negative short as an unsigned long", Short(-1), VT_UI4, DISP_E_OVERFLOW, 0},
        {"a negative double as an unsigned long", R8(-1.0), VT_UI4, DISP_E_OVERFLOW, 0},
        {"a negative long as an unsigned short", I4(-1), VT_UI2, DISP_E_OVERFLOW, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT source = c.source;  // some systems take the source as not const
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(VariantChangeType(&out, &source, 0, c.target), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(out.vt, c.target);
            EXPECT_EQ(ValueOf(out), c.value);
        } else {
            EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the destination alone";
        }
        VariantClear(&out);
    }
}

TEST(PlatformVariantChange, ConvertsInPlaceAndFreesTheText) {
    VARIANT v = V(VT_BSTR);
    v.bstrVal = SysAllocString(OLESTR("17"));
    ASSERT_NE(v.bstrVal, nullptr);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_UI4), S_OK);
    EXPECT_EQ(v.vt, VT_UI4);
    EXPECT_EQ(v.ulVal, 17u);
}

}  // namespace
}  // namespace clipwerk::test
