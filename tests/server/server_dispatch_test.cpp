// IDispatch on the object: the type information exactly as the library declares it, names
// matched without regard to case, calls by DISPID with coerced arguments, and the standard
// dispatch errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/variants.h"

namespace clipwerk::test {
namespace {

// One row of the expected type information. Slots count virtual table entries from zero: IUnknown
// takes 0 to 2 and IDispatch 3 to 6, so the first method of the interface itself is in slot 7.
struct Method {
    DISPID id;
    UINT slot;
    std::u16string name;
    std::vector<std::u16string> params;  // "name: type"
};

// The rows stand in the order of the GetFuncDesc index, so index 0 has id 3. Ids run from 3 to 13
// without a gap and each slot is the id plus 4, as 10 and 14 for InitMultiCombineWave. Ids 1 and 2
// belong to no method.
const std::vector<Method>& ExpectedMethods() {
    static const std::vector<Method> methods = {
        {3, 7, u"StopProcess", {}},
        {4,
         8,
         u"InitMultiDivideWave",
         {u"bstrInFileName: BSTR", u"lSize: long", u"pbstrFileNames: BSTR*",
          u"pDivideInfo: unsigned long*"}},
        {5, 9, u"SetClientHwnd", {u"ClientHwnd: wireHWND"}},
        {6, 10, u"SetMessageSize", {u"NumOfWndMsg: unsigned short"}},
        {7, 11, u"SetMessageId", {u"ArrayId: int", u"MessageId: unsigned int"}},
        {8, 12, u"GetCurrentProgress", {u"CurrentProgress: unsigned short*"}},
        {9, 13, u"DoMultiDivide", {}},
        {10,
         14,
         u"InitMultiCombineWave",
         {u"pbstrInFileNames: BSTR*", u"lSize: long", u"bstrOutFileName: BSTR"}},
        {11, 15, u"DoMultiCombine", {}},
        {12, 16, u"SetAutoStopDiskRemainSize", {u"dwStopRemainSize: unsigned long"}},
        {13, 17, u"GetAutoStopRemainSize", {u"dwStopRemainSize: unsigned long*"}},
    };
    return methods;
}

// Copies the text and frees the BSTR, so the argument must not be used afterwards. Null gives an
// empty text, and the stored length is used instead of searching for a terminator.
std::u16string Take(BSTR bstr) {
    std::u16string text = bstr != nullptr ? std::u16string(bstr, SysStringLen(bstr)) : u"";
    SysFreeString(bstr);
    return text;
}

// Holds one reference to the type information and releases it at the end of the scope. If the
// request fails the pointer stays null, so a test should check get() before using the arrow.
class TypeInfoRef {
public:
    explicit TypeInfoRef(IClipwerk* object) { EXPECT_EQ(S_OK, object->GetTypeInfo(0, 0, &info_)); }
    ~TypeInfoRef() {
        if (info_ != nullptr) {
            info_->Release();
        }
    }
    IClipwerkTypeInfo* operator->() const { return info_; }
    IClipwerkTypeInfo* get() const { return info_; }

private:
    IClipwerkTypeInfo* info_ = nullptr;
};

TEST(ServerTypeInfo, DescribesIClipwerkExactly) {
    ObjectRef object;
    UINT count = 0;
    EXPECT_EQ(S_OK, object->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(E_POINTER, object->GetTypeInfoCount(nullptr));
    IClipwerkTypeInfo* none = nullptr;
    // There is a single description, at index 0, so index 1 is already out of range.
    EXPECT_EQ(DISP_E_BADINDEX, object->GetTypeInfo(1, 0, &none));
    EXPECT_EQ(E_POINTER, object->GetTypeInfo(0, 0, nullptr));

    TypeInfoRef info(object.get());
    ASSERT_NE(nullptr, info.get());
    GUID guid{};
    EXPECT_EQ(S_OK, info->GetTypeGuid(&guid));
    EXPECT_TRUE(IsEqualGUID(IID_IClipwerk, guid));
    BSTR name = nullptr;
    BSTR help = nullptr;
    // MEMBERID_NIL asks about the interface itself and not one of its methods. The two outputs
    // that are not wanted may be null.
    EXPECT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr));
    EXPECT_EQ(u"IClipwerk", Take(name));
    EXPECT_EQ(u"IClipwerk Interface", Take(help));

    UINT functions = 0;
    ASSERT_EQ(S_OK, info->GetFuncCount(&functions));
    // Has to be an ASSERT: the loop indexes the expected rows by the reported count, and a larger
    // count would read past their end.
    ASSERT_EQ(ExpectedMethods().size(), functions);
    for (UINT i = 0; i < functions; ++i) {
        const Method& expected = ExpectedMethods()[i];
        const ClipwerkFuncDesc* desc = nullptr;
        ASSERT_EQ(S_OK, info->GetFuncDesc(i, &desc));
        EXPECT_EQ(expected.id, desc->memid);
        EXPECT_EQ(expected.slot, desc->slot);
        EXPECT_EQ(expected.name, std::u16string(desc->name));
        std::vector<std::u16string> params;
        // Builds the same "name: type" text as the expected rows, for example "lSize: long", so
        // one comparison covers the number, order, names and types of the parameters.
        for (UINT p = 0; p < desc->cParams; ++p) {
            params.push_back(std::u16string(desc->params[p].name) + u": " +
                             desc->params[p].typeName);
        }
        EXPECT_EQ(expected.params, params) << i;
        // Documentation is looked up by id and the description above by index, so both routes have
        // to agree on the same method. Take frees the two strings before the next round overwrites
        // the pointers.
        ASSERT_EQ(S_OK, info->GetDocumentation(expected.id, &name, &help, nullptr, nullptr));
        EXPECT_EQ(expected.name, Take(name));
        // The help text is a fixed prefix in half-width katakana followed by the method's name.
        EXPECT_EQ(u"ﾒｿｯﾄﾞ " + expected.name, Take(help));
    }
    const ClipwerkFuncDesc* beyond = nullptr;
    // The count itself is the first index past the end; the line after it does the same check by
    // id with 2, which no method uses.
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, info->GetFuncDesc(functions, &beyond));
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, info->GetDocumentation(2, &name, nullptr, nullptr, nullptr));
}

TEST(ServerTypeInfo, GetNamesGivesTheMethodThenItsParameters) {
    ObjectRef object;
    TypeInfoRef info(object.get());
    // One place more than the four names that id 10 has, so the count that comes back is the
    // server's and not just the size of the array.
    BSTR names[5] = {};
    UINT got = 0;
    ASSERT_EQ(S_OK, info->GetNames(10, names, 5, &got));
    ASSERT_EQ(4u, got);
    EXPECT_EQ(u"InitMultiCombineWave", Take(names[0]));
    EXPECT_EQ(u"pbstrInFileNames", Take(names[1]));
    EXPECT_EQ(u"lSize", Take(names[2]));
    EXPECT_EQ(u"bstrOutFileName", Take(names[3]));
    // With room for only two names the call still succeeds, fills those two and reports 2, not the
    // full 4.
    ASSERT_EQ(S_OK, info->GetNames(10, names, 2, &got));
    EXPECT_EQ(2u, got);
    // Called only to free the strings.
    Take(names[0]);
    Take(names[1]);
    // 14 is the first id after the last method.
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, info->GetNames(14, names, 5, &got));
}

// Works on a copy because GetIDsOfNames takes writable characters. Any result but S_OK becomes
// DISPID_UNKNOWN, which equals no method's id, so a failed lookup cannot pass for a match.
DISPID IdOf(IClipwerk* object, const std::u16string& name) {
    std::u16string text = name;
    OLECHAR* names[] = {text.data()};
    DISPID id = 0;
    const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    return hr == S_OK ? id : DISPID_UNKNOWN;
}

// Handles ASCII letters only, whose two cases lie 32 apart: 'a' is 97 and 'A' is 65. That is
// enough for the method names, and other characters pass unchanged.
std::u16string Upper(std::u16string text) {
    for (OLECHAR& c : text) {
        c = (c >= u'a' && c <= u'z') ? static_cast<OLECHAR>(c - 32) : c;
    }
    return text;
}

std::u16string Lower(std::u16string text) {
    for (OLECHAR& c : text) {
        c = (c >= u'A' && c <= u'Z') ? static_cast<OLECHAR>(c + 32) : c;
    }
    return text;
}

TEST(ServerDispatch, NamesAreFoundWithoutRegardToCase) {
    ObjectRef object;
    for (const Method& method : ExpectedMethods()) {
        EXPECT_EQ(method.id, IdOf(object.get(), method.name));
        EXPECT_EQ(method.id, IdOf(object.get(), Upper(method.name)));
        EXPECT_EQ(method.id, IdOf(object.get(), Lower(method.name)));
    }
    // The first name picks the method and the others are its parameters, in whatever order the
    // caller likes. A parameter's id is its zero-based place in the declaration, so MessageId
    // gives 1 and ArrayId gives 0 although they are asked for the other way round.
    std::u16string method = u"setmessageid";
    std::u16string second = u"MESSAGEID";
    std::u16string first = u"arrayid";
    OLECHAR* names[] = {method.data(), second.data(), first.data()};
    DISPID ids[3] = {};
    ASSERT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, names, 3, 0, ids));
    EXPECT_EQ(7, ids[0]);
    EXPECT_EQ(1, ids[1]);
    EXPECT_EQ(0, ids[2]);
}

TEST(ServerDispatch, UnknownNamesAndInterfacesAreRefused) {
    ObjectRef object;
    std::u16string unknown = u"StopProcesses";
    std::u16string param = u"lSize";
    std::u16string method = u"SetMessageSize";
    OLECHAR* names[] = {unknown.data(), param.data()};
    // Both start at 0, itself a valid parameter id, so finding DISPID_UNKNOWN shows that the call
    // wrote it.
    DISPID ids[2] = {0, 0};
    // Without a method there is nothing to look the parameter up in, so both ids come back unknown
    // even though lSize is a parameter of other methods.
    EXPECT_EQ(DISP_E_UNKNOWNNAME, object->GetIDsOfNames(IID_NULL, names, 2, 0, ids));
    EXPECT_EQ(DISPID_UNKNOWN, ids[0]);
    EXPECT_EQ(DISPID_UNKNOWN, ids[1]);
    names[0] = method.data();  // lSize is no parameter of SetMessageSize
    EXPECT_EQ(DISP_E_UNKNOWNNAME, object->GetIDsOfNames(IID_NULL, names, 2, 0, ids));
    // A partial failure keeps what was found: the method's id is filled in although the call as a
    // whole reports an unknown name.
    EXPECT_EQ(6, ids[0]);
    EXPECT_EQ(DISPID_UNKNOWN, ids[1]);
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, object->GetIDsOfNames(IID_IClipwerk, names, 1, 0, ids));
    EXPECT_EQ(E_INVALIDARG, object->GetIDsOfNames(IID_NULL, names, 0, 0, ids));
}

// What one Invoke gave back. The strings of excep are already freed and null, so only its codes
// are meant to be read.
struct Call {
    HRESULT hr;
    UINT argErr;
    EXCEPINFO excep;
};

// Invokes `id` with `args` in declaration order (they travel last first).
Call Invoke(IClipwerk* object, DISPID id, std::vector<VARIANT> args, WORD flags = DISPATCH_METHOD,
            UINT named = 0, REFIID riid = IID_NULL) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // Holds a single named id, 0, so named may be 0 or 1 but no more.
    DISPID namedIds[1] = {0};
    DISPPARAMS params{reversed.data(), named > 0 ? namedIds : nullptr,
                      static_cast<UINT>(reversed.size()), named};
    // 99 is no argument index that these tests can produce, so finding it afterwards means that
    // the server left argErr alone.
    Call call{S_OK, 99, {}};
    call.hr = object->Invoke(id, riid, 0, flags, &params, nullptr, &call.excep, &call.argErr);
    // The strings are the caller's: none of these tests reads them.
    SysFreeString(call.excep.bstrSource);
    SysFreeString(call.excep.bstrDescription);
    SysFreeString(call.excep.bstrHelpFile);
    // Cleared so that the returned copy does not carry pointers to freed strings.
    call.excep.bstrSource = call.excep.bstrDescription = call.excep.bstrHelpFile = nullptr;
    return call;
}

// One refused call. argErr follows the reversed order in which arguments travel: with two
// arguments the first declared is 1 and the last is 0.
struct ErrorCase {
    const char* name;
    DISPID id;
    std::vector<VARIANT> args;
    HRESULT expected;
    UINT argErr;  // 99: not written
    WORD flags = DISPATCH_METHOD;
    UINT named = 0;
    const char* text = "12x";  // the string of a VT_BSTR argument left null
};

class DispatchErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DispatchErrors, AreTheStandardOnes) {
    ObjectRef object;
    const ErrorCase& c = GetParam();
    // The BSTR is made inside the test because the rows are built beforehand and own no strings; a
    // VT_BSTR left null in a row is pointed at it here. The arguments are copied first since
    // GetParam returns a const row.
    Bstr text{std::string(c.text)};
    std::vector<VARIANT> args = c.args;
    for (VARIANT& arg : args) {
        if (arg.vt == VT_BSTR && arg.bstrVal == nullptr) {
            arg.bstrVal = text.get();
        }
    }
    const Call call = Invoke(object.get(), c.id, args, c.flags, c.named);
    EXPECT_EQ(c.expected, call.hr);
    EXPECT_EQ(c.argErr, call.argErr);
    // Id 12 sets this value, so a call to it that was refused but still ran would show here as
    // something other than the starting 50.
    ULONG floor = 0;
    object->GetAutoStopRemainSize(&floor);
    EXPECT_EQ(50u, floor) << "a refused call reaches no method";
}

// Gives the WrongPointee row a real address, so that the type alone is at fault and not a null
// pointer. It is a global because the rows are built before any test body runs.
ULONG g_target = 0;

// Unknown ids, wrong flags, wrong counts and named arguments are refused before any argument is
// looked at, so argErr stays 99. The overflow rows sit just past a limit after rounding half to
// even: 4294967295.5 becomes 4294967296, one above the largest unsigned long; "-0.6" becomes -1;
// 65536 is one above an unsigned short; and 1 << 31 is one above the largest long, 2147483647. The
// rows for id 7 show argErr counting from the end: a bad first argument gives 1, a bad second
// gives 0.
INSTANTIATE_TEST_SUITE_P(Table, DispatchErrors,
                         ::testing::Values(ErrorCase{.name = "UnusedDispid1",
                                                     .id = 1,
                                                     .args = {},
                                                     .expected = DISP_E_MEMBERNOTFOUND,
                                                     .argErr = 99},
                                           ErrorCase{.name = "UnusedDispid2",
                                                     .id = 2,
                                                     .args = {},
                                                     .expected = DISP_E_MEMBERNOTFOUND,
                                                     .argErr = 99},
                                           ErrorCase{.name = "BeyondTheLast",
                                                     .id = 14,
                                                     .args = {},
                                                     .expected = DISP_E_MEMBERNOTFOUND,
                                                     .argErr = 99},
                                           ErrorCase{.name = "PropertyPut",
                                                     .id = 12,
                                                     .args = {I4(1)},
                                                     .expected = DISP_E_MEMBERNOTFOUND,
                                                     .argErr = 99,
                                                     .flags = DISPATCH_PROPERTYPUT},
                                           ErrorCase{.name = "TooFewArguments",
                                                     .id = 12,
                                                     .args = {},
                                                     .expected = DISP_E_BADPARAMCOUNT,
                                                     .argErr = 99},
                                           ErrorCase{.name = "TooManyArguments",
                                                     .id = 12,
                                                     .args = {I4(1), I4(2)},
                                                     .expected = DISP_E_BADPARAMCOUNT,
                                                     .argErr = 99},
                                           ErrorCase{.name = "ArgumentsToNone",
                                                     .id = 3,
                                                     .args = {I4(1)},
                                                     .expected = DISP_E_BADPARAMCOUNT,
                                                     .argErr = 99},
                                           ErrorCase{.name = "NamedArgument",
                                                     .id = 12,
                                                     .args = {I4(1)},
                                                     .expected = DISP_E_NONAMEDARGS,
                                                     .argErr = 99,
                                                     .flags = DISPATCH_METHOD,
                                                     .named = 1},
                                           ErrorCase{.name = "TextThatIsNoNumber",
                                                     .id = 12,
                                                     .args = {V(VT_BSTR)},
                                                     .expected = DISP_E_TYPEMISMATCH,
                                                     .argErr = 0},
                                           ErrorCase{.name = "ErrorCodeForANumber",
                                                     .id = 12,
                                                     .args = {V(VT_ERROR)},
                                                     .expected = DISP_E_TYPEMISMATCH,
                                                     .argErr = 0},
                                           ErrorCase{.name = "DoubleBeyondUnsigned",
                                                     .id = 12,
                                                     .args = {R8(4294967295.5)},
                                                     .expected = DISP_E_OVERFLOW,
                                                     .argErr = 0},
                                           ErrorCase{.name = "TextFractionBelowZero",
                                                     .id = 12,
                                                     .args = {V(VT_BSTR)},
                                                     .expected = DISP_E_OVERFLOW,
                                                     .argErr = 0,
                                                     .flags = DISPATCH_METHOD,
                                                     .named = 0,
                                                     .text = "-0.6"},
                                           ErrorCase{.name = "NumberForAString",
                                                     .id = 10,
                                                     .args = {Ref(VT_BSTR, nullptr), I4(1), I4(5)},
                                                     .expected = DISP_E_TYPEMISMATCH,
                                                     .argErr = 0},
                                           ErrorCase{.name = "ValueForAPointer",
                                                     .id = 13,
                                                     .args = {I4(0)},
                                                     .expected = DISP_E_TYPEMISMATCH,
                                                     .argErr = 0},
                                           ErrorCase{.name = "WrongPointee",
                                                     .id = 13,
                                                     .args = {Ref(VT_BSTR, &g_target)},
                                                     .expected = DISP_E_TYPEMISMATCH,
                                                     .argErr = 0},
                                           ErrorCase{.name = "FirstOfTwoMismatched",
                                                     .id = 7,
                                                     .args = {V(VT_BSTR), I4(1)},
                                                     .expected = DISP_E_TYPEMISMATCH,
                                                     .argErr = 1},
                                           ErrorCase{.name = "SecondOfTwoMismatched",
                                                     .id = 7,
                                                     .args = {I4(0), V(VT_NULL)},
                                                     .expected = DISP_E_TYPEMISMATCH,
                                                     .argErr = 0},
                                           ErrorCase{.name = "UnsignedShortOverflow",
                                                     .id = 6,
                                                     .args = {I4(65536)},
                                                     .expected = DISP_E_OVERFLOW,
                                                     .argErr = 0},
                                           ErrorCase{.name = "NegativeForUnsigned",
                                                     .id = 12,
                                                     .args = {I4(-1)},
                                                     .expected = DISP_E_OVERFLOW,
                                                     .argErr = 0},
                                           ErrorCase{.name = "LongOverflow",
                                                     .id = 7,
                                                     .args = {I8(int64_t{1} << 31), I4(0)},
                                                     .expected = DISP_E_OVERFLOW,
                                                     .argErr = 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerDispatch, RefusesAnInterfaceOtherThanNullAndMissingParameters) {
    ObjectRef object;
    // The interface parameter of Invoke is reserved and must be IID_NULL, even for a method
    // without arguments.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
              Invoke(object.get(), 3, {}, DISPATCH_METHOD, 0, IID_IClipwerk).hr);
    EXPECT_EQ(E_INVALIDARG,
              object->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr));
    // Claims one argument but gives no array, which has to be caught before anything is read from
    // it.
    DISPPARAMS noArray{nullptr, nullptr, 1, 0};
    EXPECT_EQ(E_INVALIDARG, object->Invoke(12, IID_NULL, 0, DISPATCH_METHOD, &noArray, nullptr,
                                           nullptr, nullptr));
    // The same mismatch as in the table above, but with both EXCEPINFO and argErr null: the code
    // must still come back without a write through either.
    VARIANT mismatch = V(VT_NULL);
    DISPPARAMS one{&mismatch, nullptr, 1, 0};
    EXPECT_EQ(DISP_E_TYPEMISMATCH,
              object->Invoke(12, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr))
        << "no puArgErr to write";
}

// arg is sent to the setter, id 12, and expected is what the getter, id 13, then reports.
struct Coercion {
    const char* name;
    VARIANT arg;
    ULONG expected;
};

TEST(ServerDispatch, CoercesNumbersAndDecimalTextAndPassesPointersThrough) {
    // The VARIANTs below only borrow these strings and variables, so all of them are declared
    // before the list and outlive it.
    Bstr decimal(std::string(" +77 "));
    Bstr exponent(std::string("\t1.5e3 "));
    Bstr half(std::string("-0.5"));
    Bstr fraction(std::string("2.5"));
    ULONG byRef = 123;
    USHORT small = 9;
    VARIANT inner = I4(4242);
    // Halves go to the even neighbour: "2.5" gives 2 and 4.5 gives 4. That is also why "-0.5" is
    // accepted as 0, while "-0.6" in the error table rounds to -1 and overflows. Text may carry a
    // sign, an exponent and white space around it, so "\t1.5e3 " is 1500. 4000000000 is too large
    // for a signed long but fits the unsigned target. An empty VARIANT counts as 0, and references
    // are followed, also to a whole VARIANT.
    const std::vector<Coercion> cases = {
        {"I4", I4(5), 5},
        {"UI2", Ui2(65535), 65535},
        {"I8", I8(4000000000), 4000000000u},
        {"Text", Str(decimal.get()), 77},
        {"TextWithExponent", Str(exponent.get()), 1500},
        {"TextHalfToEven", Str(fraction.get()), 2},
        {"TextMinusAHalf", Str(half.get()), 0},
        {"Empty", V(VT_EMPTY), 0},
        {"DoubleHalfToEven", R8(4.5), 4},
        {"ByrefUI4", Ref(VT_UI4, &byRef), 123},
        {"ByrefUI2", Ref(VT_UI2, &small), 9},
        {"ByrefVariant", Ref(VT_VARIANT, &inner), 4242},
    };
    ObjectRef object;
    for (const Coercion& c : cases) {
        EXPECT_EQ(S_OK, Invoke(object.get(), 12, {c.arg}).hr) << c.name;
        ULONG read = 0;
        // Reading back goes through Invoke as well: the method writes straight into read, which
        // shows that the pointer was passed on and not replaced by a converted copy.
        EXPECT_EQ(S_OK, Invoke(object.get(), 13, {Ref(VT_UI4, &read)}).hr) << c.name;
        EXPECT_EQ(c.expected, read) << c.name;
    }
}

TEST(ServerDispatch, ReturnsTheMethodsSuccessCodeAndReportsItsFailure) {
    ObjectRef object;
    USHORT percent = 0;
    // No job has run on this object, so the query answers S_FALSE and 100 percent. Invoke must
    // hand on that success code as it is and not flatten it to S_OK.
    EXPECT_EQ(S_FALSE, Invoke(object.get(), 8, {Ref(VT_UI2, &percent)}).hr);
    EXPECT_EQ(100, percent);

    const Call failed = Invoke(object.get(), 7, {I4(0), I4(0x8005)});  // no message table yet
    EXPECT_EQ(DISP_E_EXCEPTION, failed.hr);
    EXPECT_EQ(E_FAIL, failed.excep.scode);
    // Laid out by hand in travelling order: MessageId first, then ArrayId.
    VARIANT args[] = {I4(0x8005), I4(0)};
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(E_FAIL,
              object->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr))
        << "without EXCEPINFO the method's own code";
    // The argument has the right type, so coercion lets it through and the refusal arrives as the
    // method's exception, not as a type mismatch.
    EXPECT_EQ(DISP_E_EXCEPTION, Invoke(object.get(), 8, {Ref(VT_UI2, nullptr)}).hr)
        << "a null pointer reaches the method, which refuses it";

    // Once the table has two entries, setting an identifier works; index 1 is the last valid one.
    EXPECT_EQ(S_OK, Invoke(object.get(), 6, {Ui2(2)}).hr);
    EXPECT_EQ(S_OK, Invoke(object.get(), 7, {I4(1), I4(0x8002)}).hr);
    // Stopping with no job running counts as success.
    EXPECT_EQ(S_OK, Invoke(object.get(), 3, {}).hr);
}

}  // namespace
}  // namespace clipwerk::test
