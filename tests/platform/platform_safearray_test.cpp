// Automation arrays and variants as a client makes and frees them: bounds, element type, the
// lock that data access holds, and the strings and arrays that destroying or clearing frees.
// Built for both systems, so that the library's own functions answer as oleaut32's do.
#include <gtest/gtest.h>

#include "clipwerk/clipwerk.h"

namespace {

TEST(SafeArrayVector, HasItsBoundsTypeAndElementSize) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 3, 2);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(1u, SafeArrayGetDim(array));
    EXPECT_EQ(sizeof(BSTR), SafeArrayGetElemsize(array));
    LONG bound = 0;
    EXPECT_EQ(S_OK, SafeArrayGetLBound(array, 1, &bound));
    EXPECT_EQ(3, bound);
    EXPECT_EQ(S_OK, SafeArrayGetUBound(array, 1, &bound));
    EXPECT_EQ(4, bound);
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetLBound(array, 2, &bound));
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetUBound(array, 0, &bound));
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(S_OK, SafeArrayGetVartype(array, &vt));
    EXPECT_EQ(VT_BSTR, vt);
    EXPECT_EQ(2u, array->rgsabound[0].cElements);
    EXPECT_EQ(S_OK, SafeArrayDestroy(array));

    SAFEARRAY* none = SafeArrayCreateVector(VT_I4, 0, 0);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(S_OK, SafeArrayGetUBound(none, 1, &bound));
    EXPECT_EQ(-1, bound);
    EXPECT_EQ(S_OK, SafeArrayDestroy(none));
    EXPECT_EQ(S_OK, SafeArrayDestroy(nullptr));
}

TEST(SafeArrayVector, IsLockedWhileItsDataIsAccessed) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI4, 0, 3);
    ASSERT_NE(nullptr, array);
    void* data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(array, &data));
    ASSERT_EQ(array->pvData, data);
    static_cast<ULONG*>(data)[2] = 4000000000u;
    EXPECT_EQ(1u, array->cLocks);
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(array));
    EXPECT_EQ(S_OK, SafeArrayUnaccessData(array));
    EXPECT_EQ(E_UNEXPECTED, SafeArrayUnaccessData(array));
    EXPECT_EQ(S_OK, SafeArrayDestroy(array));
}

// What the elements own is freed with the array; the address sanitizer's leak check and the
// system's heap see any string or array left behind.
TEST(SafeArrayVector, FreesItsStringsVariantsAndTheArraysTheyHold) {
    SAFEARRAY* inner = SafeArrayCreateVector(VT_BSTR, 0, 1);
    ASSERT_NE(nullptr, inner);
    static_cast<BSTR*>(inner->pvData)[0] = SysAllocString(OLESTR("inner"));
    SAFEARRAY* outer = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    ASSERT_NE(nullptr, outer);
    auto* variants = static_cast<VARIANT*>(outer->pvData);
    EXPECT_EQ(VT_EMPTY, variants[0].vt) << "elements start empty";
    variants[0].vt = VT_BSTR;
    variants[0].bstrVal = SysAllocString(OLESTR("name"));
    variants[1].vt = VT_ARRAY | VT_BSTR;
    variants[1].parray = inner;
    variants[2].vt = VT_I4;
    variants[2].lVal = 7;
    EXPECT_EQ(S_OK, SafeArrayDestroy(outer));
}

TEST(Variant, ClearFreesWhatItOwnsAndLeavesReferencesAlone) {
    VARIANT text;
    VariantInit(&text);
    EXPECT_EQ(VT_EMPTY, text.vt);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(OLESTR("owned"));
    EXPECT_EQ(S_OK, VariantClear(&text));
    EXPECT_EQ(VT_EMPTY, text.vt);

    BSTR kept = SysAllocString(OLESTR("kept"));
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_BSTR;
    reference.pbstrVal = &kept;
    EXPECT_EQ(S_OK, VariantClear(&reference));
    EXPECT_EQ(VT_EMPTY, reference.vt);
    EXPECT_EQ(4u, SysStringLen(kept)) << "the caller's string is still there";
    SysFreeString(kept);

    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_I4;
    array.parray = SafeArrayCreateVector(VT_I4, 0, 4);
    ASSERT_NE(nullptr, array.parray);
    EXPECT_EQ(S_OK, VariantClear(&array));
    EXPECT_EQ(VT_EMPTY, array.vt);
}

}  // namespace
