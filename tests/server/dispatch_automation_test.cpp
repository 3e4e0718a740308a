// A script client's view of IDispatch: every method called by name, the name and length lists
// passed as automation arrays (SAFEARRAYs of BSTR or of VARIANT, directly or by reference, as a
// script's Array(...) arrives), the outputs read from by-reference variants, and the arguments
// coerced as the system's VariantChangeType does it. Built for both systems: on Windows the
// arrays and variants are oleaut32's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/variants.h"

namespace clipwerk::test {
namespace {

BSTR Copy(const std::string& text) {
    Bstr made(text);
    return SysAllocStringLen(made.get(), SysStringLen(made.get()));
}

// A one-dimensional SAFEARRAY owned by the test, and the ways a client passes it.
class Array {
public:
    // Names as an array of BSTR, or of VARIANTs holding BSTRs.
    static Array Names(const std::vector<std::string>& names, VARTYPE vt, LONG lowerBound = 0) {
        Array array(vt, lowerBound, names.size());
        void* data = nullptr;
        EXPECT_EQ(S_OK, SafeArrayAccessData(array.array_, &data));
        for (size_t i = 0; i < names.size(); ++i) {
            if (vt == VT_BSTR) {
                static_cast<BSTR*>(data)[i] = Copy(names[i]);
            } else {
                static_cast<VARIANT*>(data)[i] = Str(Copy(names[i]));
            }
        }
        EXPECT_EQ(S_OK, SafeArrayUnaccessData(array.array_));
        return array;
    }
    // Lengths as an array of VARIANTs holding any values, as a script builds it.
    static Array Variants(const std::vector<VARIANT>& values) {
        Array array(VT_VARIANT, 0, values.size());
        void* data = nullptr;
        EXPECT_EQ(S_OK, SafeArrayAccessData(array.array_, &data));
        for (size_t i = 0; i < values.size(); ++i) {
            static_cast<VARIANT*>(data)[i] = values[i];  // the array owns what they hold now
        }
        EXPECT_EQ(S_OK, SafeArrayUnaccessData(array.array_));
        return array;
    }
    // Lengths as a typed array of VT_UI4.
    static Array Unsigned(const std::vector<ULONG>& values) {
        Array array(VT_UI4, 0, values.size());
        void* data = nullptr;
        EXPECT_EQ(S_OK, SafeArrayAccessData(array.array_, &data));
        for (size_t i = 0; i < values.size(); ++i) {
            static_cast<ULONG*>(data)[i] = values[i];
        }
        EXPECT_EQ(S_OK, SafeArrayUnaccessData(array.array_));
        return array;
    }
    ~Array() { EXPECT_EQ(S_OK, SafeArrayDestroy(array_)); }
    Array(Array&& other) noexcept : array_(other.array_), vt_(other.vt_), holder_(other.holder_) {
        other.array_ = nullptr;
    }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    // VT_ARRAY|vt.
    VARIANT Direct() const {
        VARIANT v = V(static_cast<VARTYPE>(VT_ARRAY | vt_));
        v.parray = array_;
        return v;
    }
    // VT_BYREF|VT_ARRAY|vt, pointing at the client's own array pointer.
    VARIANT ByRef() {
        VARIANT v = V(static_cast<VARTYPE>(VT_BYREF | VT_ARRAY | vt_));
        v.pparray = &array_;
        return v;
    }
    // A script's variable holding the array: VT_BYREF|VT_VARIANT pointing at VT_ARRAY|vt.
    VARIANT Script() {
        holder_ = Direct();
        return Ref(VT_VARIANT, &holder_);
    }

private:
    Array(VARTYPE vt, LONG lowerBound, size_t count)
        : array_(SafeArrayCreateVector(vt, lowerBound, static_cast<ULONG>(count))), vt_(vt) {
        EXPECT_NE(nullptr, array_);
    }
    SAFEARRAY* array_;
    VARTYPE vt_;
    VARIANT holder_{};  // borrows array_; never cleared
};

// How a list travels.
enum class Pass { kDirect, kByRef, kScript };

VARIANT Passed(Array& array, Pass pass) {
    switch (pass) {
        case Pass::kDirect:
            return array.Direct();
        case Pass::kByRef:
            return array.ByRef();
        case Pass::kScript:
            return array.Script();
    }
    return V(VT_EMPTY);
}

DISPID IdOf(IClipwerk* object, const std::u16string& name) {
    std::u16string text = name;
    OLECHAR* names[] = {reinterpret_cast<OLECHAR*>(text.data())};
    DISPID id = 0;
    const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    return hr == S_OK ? id : DISPID_UNKNOWN;
}

struct Call {
    HRESULT hr = S_OK;
    UINT argErr = 99;  // 99: not written
    HRESULT scode = S_OK;
};

// Calls the method `name` by name, with `args` in declaration order (they travel last first),
// as a script does: with a result variant and an EXCEPINFO.
Call ByName(IClipwerk* object, const std::u16string& name, std::vector<VARIANT> args) {
    const DISPID id = IdOf(object, name);
    EXPECT_NE(DISPID_UNKNOWN, id);
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    VARIANT result = V(VT_EMPTY);
    EXCEPINFO excep{};
    Call call;
    call.hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                             &result, &excep, &call.argErr);
    call.scode = excep.scode;
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    EXPECT_EQ(VT_EMPTY, result.vt);
    return call;
}

// Polls GetCurrentProgress through a by-reference variant until the job has ended; every value
// seen is a VT_I4 percentage. The last call's result: S_FALSE after success.
HRESULT PollByName(IClipwerk* object, std::vector<LONG>* seen) {
    VARIANT progress = V(VT_EMPTY);
    for (int i = 0; i < 15000; ++i) {
        const Call call = ByName(object, u"GetCurrentProgress", {Ref(VT_VARIANT, &progress)});
        if (FAILED(call.hr)) {
            return call.hr;
        }
        EXPECT_EQ(VT_I4, progress.vt);
        seen->push_back(progress.lVal);
        if (call.hr != S_OK) {
            return call.hr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return E_FAIL;
}

struct ListCase {
    const char* name;
    VARTYPE names;  // VT_BSTR or VT_VARIANT
    Pass namesPass;
    Pass lengthsPass;
    bool typedLengths;  // an array of VT_UI4 instead of VARIANTs
    LONG lowerBound;
};

class ScriptJob : public ::testing::TestWithParam<ListCase> {};

// A divide and a combine of its pieces, each method called by name, the lists in one of the
// forms clients pass them: the pieces hold the source's audio and the combine gives it back.
TEST_P(ScriptJob, DividesAndCombinesWithArrayLists) {
    const ListCase& c = GetParam();
    TempDir dir;
    LogCapture log(dir);
    const PcmFormat format = PcmFormat::Mono(8000);
    const Bytes audio = PatternAudio(format.blockAlign * format.sampleRate * 3);
    const std::string source = dir.File("source.wav");
    WriteFile(source, CanonicalWave(format, audio));
    const std::vector<std::string> pieces = {dir.File("p1.wav"), dir.File("p2.wav"),
                                             dir.File("p3.wav")};
    ObjectRef object;
    ASSERT_EQ(S_OK, ByName(object.get(), u"SetAutoStopDiskRemainSize", {I4(0)}).hr);

    Array names = Array::Names(pieces, c.names, c.lowerBound);
    // A script's lengths are integers or doubles; the last is rounded to 0 (the rest of the file).
    Array lengths = c.typedLengths ? Array::Unsigned({1000, 1250, 0})
                                   : Array::Variants({I4(1000), R8(1250.0), R8(0.4)});
    Bstr sourceName(source);
    Call call = ByName(
        object.get(), u"InitMultiDivideWave",
        {Str(sourceName.get()), I4(3), Passed(names, c.namesPass), Passed(lengths, c.lengthsPass)});
    ASSERT_EQ(S_OK, call.hr) << std::hex << call.scode << ::testing::PrintToString(log.Lines());
    ASSERT_EQ(S_OK, ByName(object.get(), u"DoMultiDivide", {}).hr);
    std::vector<LONG> seen;
    ASSERT_EQ(S_FALSE, PollByName(object.get(), &seen)) << ::testing::PrintToString(log.Lines());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(100, seen.back());
    for (const LONG percent : seen) {
        EXPECT_LE(0, percent);
        EXPECT_GE(100, percent);
    }

    const std::vector<uint64_t> frames = {8000, 10000, 6000};
    Bytes joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const IndependentRead read = ReadIndependently(pieces[i]);
        ASSERT_TRUE(read.ok) << pieces[i] << ": " << read.error;
        EXPECT_EQ(frames[i], read.frames) << i;
        joined.insert(joined.end(), read.audio.begin(), read.audio.end());
    }
    EXPECT_EQ(audio, joined);

    const std::string combined = dir.File("combined.wav");
    Bstr output(combined);
    call = ByName(object.get(), u"InitMultiCombineWave",
                  {Passed(names, c.namesPass), I4(3), Str(output.get())});
    ASSERT_EQ(S_OK, call.hr) << std::hex << call.scode << ::testing::PrintToString(log.Lines());
    ASSERT_EQ(S_OK, ByName(object.get(), u"DoMultiCombine", {}).hr);
    seen.clear();
    ASSERT_EQ(S_FALSE, PollByName(object.get(), &seen)) << ::testing::PrintToString(log.Lines());
    EXPECT_EQ(100, seen.back());
    const IndependentRead read = ReadIndependently(combined);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(audio, read.audio);
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
}

INSTANTIATE_TEST_SUITE_P(Forms, ScriptJob,
                         ::testing::Values(ListCase{.name = "BstrArraysDirect",
                                                    .names = VT_BSTR,
                                                    .namesPass = Pass::kDirect,
                                                    .lengthsPass = Pass::kDirect,
                                                    .typedLengths = false,
                                                    .lowerBound = 0},
                                           ListCase{.name = "BstrArraysByReference",
                                                    .names = VT_BSTR,
                                                    .namesPass = Pass::kByRef,
                                                    .lengthsPass = Pass::kByRef,
                                                    .typedLengths = true,
                                                    .lowerBound = 0},
                                           ListCase{.name = "VariantArraysDirect",
                                                    .names = VT_VARIANT,
                                                    .namesPass = Pass::kDirect,
                                                    .lengthsPass = Pass::kDirect,
                                                    .typedLengths = false,
                                                    .lowerBound = 0},
                                           ListCase{.name = "VariantArraysByReference",
                                                    .names = VT_VARIANT,
                                                    .namesPass = Pass::kByRef,
                                                    .lengthsPass = Pass::kByRef,
                                                    .typedLengths = false,
                                                    .lowerBound = 0},
                                           ListCase{.name = "ScriptVariables",
                                                    .names = VT_VARIANT,
                                                    .namesPass = Pass::kScript,
                                                    .lengthsPass = Pass::kScript,
                                                    .typedLengths = false,
                                                    .lowerBound = 0},
                                           ListCase{.name = "TypedLengthsFromOne",
                                                    .names = VT_BSTR,
                                                    .namesPass = Pass::kScript,
                                                    .lengthsPass = Pass::kDirect,
                                                    .typedLengths = true,
                                                    .lowerBound = 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptLists, ALongerArrayGivesItsFirstEntriesAndOneNameMayComeAlone) {
    TempDir dir;
    LogCapture log(dir);
    const PcmFormat format = PcmFormat::Mono(8000);
    const std::vector<std::string> inputs = {dir.File("a.wav"), dir.File("b.wav"),
                                             dir.File("c.wav")};
    std::vector<Bytes> audio;
    for (size_t i = 0; i < inputs.size(); ++i) {
        audio.push_back(PatternAudio(2000 * (i + 1), static_cast<uint32_t>(i + 7)));
        WriteFile(inputs[i], CanonicalWave(format, audio[i]));
    }
    ObjectRef object;
    ASSERT_EQ(S_OK, ByName(object.get(), u"SetAutoStopDiskRemainSize", {I4(0)}).hr);
    Array names = Array::Names(inputs, VT_VARIANT);
    const std::string output = dir.File("out.wav");
    Bstr outputName(output);
    ASSERT_EQ(S_OK, ByName(object.get(), u"InitMultiCombineWave",
                           {names.Script(), I4(2), Str(outputName.get())})
                        .hr);
    ASSERT_EQ(S_OK, ByName(object.get(), u"DoMultiCombine", {}).hr);
    std::vector<LONG> seen;
    ASSERT_EQ(S_FALSE, PollByName(object.get(), &seen));
    IndependentRead read = ReadIndependently(output);
    ASSERT_TRUE(read.ok) << read.error;
    Bytes firstTwo = audio[0];
    firstTwo.insert(firstTwo.end(), audio[1].begin(), audio[1].end());
    EXPECT_EQ(firstTwo, read.audio);

    // One source in a script variable: a string, not an array, for a list of one.
    Bstr single(inputs[2]);
    VARIANT variable = Str(single.get());
    ASSERT_EQ(S_OK, ByName(object.get(), u"InitMultiCombineWave",
                           {Ref(VT_VARIANT, &variable), I4(1), Str(outputName.get())})
                        .hr);
    ASSERT_EQ(S_OK, ByName(object.get(), u"DoMultiCombine", {}).hr);
    ASSERT_EQ(S_FALSE, PollByName(object.get(), &seen));
    read = ReadIndependently(output);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(audio[2], read.audio);
}

// Lists that are refused before the method runs: shorter than lSize, so that nothing is read
// past what the caller passed, or holding what is no name or length.
struct RefusedList {
    const char* name;
    bool combine;  // InitMultiCombineWave(names, lSize, out), else InitMultiDivideWave
    LONG size;
    int namesCount;     // -1: a single by-reference BSTR instead of an array
    int lengthsCount;   // divide only
    VARIANT badLength;  // VT_EMPTY: all lengths good
    HRESULT expected;
    UINT argErr;
};

class ScriptListRefused : public ::testing::TestWithParam<RefusedList> {};

TEST_P(ScriptListRefused, BeforeTheMethodRuns) {
    const RefusedList& c = GetParam();
    TempDir dir;
    LogCapture log(dir);
    const PcmFormat format = PcmFormat::Mono(8000);
    const std::string source = dir.File("source.wav");
    WriteFile(source, CanonicalWave(format, PatternAudio(8000 * 2 * 3)));
    std::vector<std::string> names;
    for (int i = 0; i < (c.namesCount < 0 ? 1 : c.namesCount); ++i) {
        names.push_back(c.combine ? source : dir.File("p" + std::to_string(i) + ".wav"));
    }
    Array nameArray = Array::Names(names, VT_VARIANT);
    Bstr one(names[0]);
    BSTR oneName = one.get();
    VARIANT namesArg = c.namesCount < 0 ? Ref(VT_BSTR, &oneName) : nameArray.Script();
    std::vector<VARIANT> lengthValues(static_cast<size_t>(c.lengthsCount), I4(500));
    if (c.badLength.vt != VT_EMPTY && !lengthValues.empty()) {
        lengthValues.back() = c.badLength;
    }
    Array lengthArray = Array::Variants(lengthValues);

    ObjectRef object;
    ASSERT_EQ(S_OK, ByName(object.get(), u"SetAutoStopDiskRemainSize", {I4(0)}).hr);
    Bstr sourceName(source);
    Bstr output(dir.File("out.wav"));
    const Call call =
        c.combine ? ByName(object.get(), u"InitMultiCombineWave",
                           {namesArg, I4(c.size), Str(output.get())})
                  : ByName(object.get(), u"InitMultiDivideWave",
                           {Str(sourceName.get()), I4(c.size), namesArg, lengthArray.Direct()});
    EXPECT_EQ(c.expected, call.hr);
    EXPECT_EQ(c.argErr, call.argErr);
    EXPECT_TRUE(log.Lines().empty()) << "a refused call reaches no method";
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptListRefused,
                         ::testing::Values(RefusedList{.name = "CombineNamesShorter",
                                                       .combine = true,
                                                       .size = 3,
                                                       .namesCount = 2,
                                                       .lengthsCount = 0,
                                                       .badLength = V(VT_EMPTY),
                                                       .expected = DISP_E_BADINDEX,
                                                       .argErr = 2},
                                           RefusedList{.name = "CombineByRefBstrForTwo",
                                                       .combine = true,
                                                       .size = 2,
                                                       .namesCount = -1,
                                                       .lengthsCount = 0,
                                                       .badLength = V(VT_EMPTY),
                                                       .expected = DISP_E_BADINDEX,
                                                       .argErr = 2},
                                           RefusedList{.name = "DivideNamesShorter",
                                                       .combine = false,
                                                       .size = 3,
                                                       .namesCount = 2,
                                                       .lengthsCount = 3,
                                                       .badLength = V(VT_EMPTY),
                                                       .expected = DISP_E_BADINDEX,
                                                       .argErr = 1},
                                           RefusedList{.name = "DivideLengthsShorter",
                                                       .combine = false,
                                                       .size = 3,
                                                       .namesCount = 3,
                                                       .lengthsCount = 2,
                                                       .badLength = V(VT_EMPTY),
                                                       .expected = DISP_E_BADINDEX,
                                                       .argErr = 0},
                                           RefusedList{.name = "DivideByRefBstrForTwo",
                                                       .combine = false,
                                                       .size = 2,
                                                       .namesCount = -1,
                                                       .lengthsCount = 2,
                                                       .badLength = V(VT_EMPTY),
                                                       .expected = DISP_E_BADINDEX,
                                                       .argErr = 1},
                                           RefusedList{.name = "DivideNegativeLength",
                                                       .combine = false,
                                                       .size = 2,
                                                       .namesCount = 2,
                                                       .lengthsCount = 2,
                                                       .badLength = R8(-1.0),
                                                       .expected = DISP_E_OVERFLOW,
                                                       .argErr = 0},
                                           RefusedList{.name = "DivideLengthBeyond32Bits",
                                                       .combine = false,
                                                       .size = 2,
                                                       .namesCount = 2,
                                                       .lengthsCount = 2,
                                                       .badLength = R8(4294967295.5),
                                                       .expected = DISP_E_OVERFLOW,
                                                       .argErr = 0},
                                           RefusedList{.name = "DivideNullLength",
                                                       .combine = false,
                                                       .size = 2,
                                                       .namesCount = 2,
                                                       .lengthsCount = 2,
                                                       .badLength = V(VT_NULL),
                                                       .expected = DISP_E_TYPEMISMATCH,
                                                       .argErr = 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptLists, ANameListHoldsStringsOnly) {
    ObjectRef object;
    TempDir dir;
    Bstr output(dir.File("out.wav"));
    Array numbers = Array::Variants({I4(1), I4(2)});
    EXPECT_EQ(DISP_E_TYPEMISMATCH, ByName(object.get(), u"InitMultiCombineWave",
                                          {numbers.Direct(), I4(2), Str(output.get())})
                                       .hr);
    Array typed = Array::Unsigned({1, 2});
    const Call call =
        ByName(object.get(), u"InitMultiCombineWave", {typed.ByRef(), I4(2), Str(output.get())});
    EXPECT_EQ(DISP_E_TYPEMISMATCH, call.hr);
    EXPECT_EQ(2u, call.argErr);
}

TEST(ScriptOutputs, ByReferenceVariantsReceiveNumbersScriptsRead) {
    ObjectRef object;
    Bstr previous(std::string("was a string"));
    VARIANT floor = Str(SysAllocStringLen(previous.get(), SysStringLen(previous.get())));
    ASSERT_EQ(S_OK, ByName(object.get(), u"GetAutoStopRemainSize", {Ref(VT_VARIANT, &floor)}).hr);
    EXPECT_EQ(VT_I4, floor.vt) << "the string it held was freed and replaced";
    EXPECT_EQ(50, floor.lVal);

    ASSERT_EQ(S_OK, ByName(object.get(), u"SetAutoStopDiskRemainSize", {R8(4000000000.0)}).hr);
    ASSERT_EQ(S_OK, ByName(object.get(), u"GetAutoStopRemainSize", {Ref(VT_VARIANT, &floor)}).hr);
    EXPECT_EQ(VT_R8, floor.vt) << "beyond VT_I4, a double holds every 32-bit value exactly";
    EXPECT_EQ(4000000000.0, floor.dblVal);
    ASSERT_EQ(S_OK, ByName(object.get(), u"SetAutoStopDiskRemainSize", {I4(0x7FFFFFFF)}).hr);
    ASSERT_EQ(S_OK, ByName(object.get(), u"GetAutoStopRemainSize", {Ref(VT_VARIANT, &floor)}).hr);
    EXPECT_EQ(VT_I4, floor.vt);
    EXPECT_EQ(0x7FFFFFFF, floor.lVal);

    VARIANT percent = V(VT_EMPTY);
    EXPECT_EQ(S_FALSE, ByName(object.get(), u"GetCurrentProgress", {Ref(VT_VARIANT, &percent)}).hr);
    EXPECT_EQ(VT_I4, percent.vt);
    EXPECT_EQ(100, percent.lVal);

    // A variable of the parameter's own type inside the variant is written in place.
    ULONG typed = 0;
    VARIANT holder = Ref(VT_UI4, &typed);
    ASSERT_EQ(S_OK, ByName(object.get(), u"GetAutoStopRemainSize", {Ref(VT_VARIANT, &holder)}).hr);
    EXPECT_EQ(0x7FFFFFFFu, typed);
    EXPECT_EQ(VT_BYREF | VT_UI4, holder.vt);
    VariantClear(&floor);
}

struct Coercion {
    const char* name;
    VARIANT arg;
    HRESULT expected;
    ULONG floor;  // what GetAutoStopRemainSize reads after a success
};

// The floor's unsigned long takes what the system's coercion makes of a script's values.
TEST(ScriptCoercion, AsTheSystemDoesIt) {
    double byRef = 77.5;
    const std::vector<Coercion> cases = {
        {"Empty", V(VT_EMPTY), S_OK, 0},
        {"DoubleRoundsDown", R8(1234.4), S_OK, 1234},
        {"DoubleRoundsUp", R8(1234.6), S_OK, 1235},
        {"HalfToEvenDown", R8(2.5), S_OK, 2},
        {"HalfToEvenUp", R8(3.5), S_OK, 4},
        {"MinusAHalfIsZero", R8(-0.5), S_OK, 0},
        {"ByRefDouble", Ref(VT_R8, &byRef), S_OK, 78},
        {"Largest", R8(4294967295.0), S_OK, 4294967295u},
        {"BeyondLargest", R8(4294967295.5), DISP_E_OVERFLOW, 0},
        {"Negative", R8(-0.6), DISP_E_OVERFLOW, 0},
        {"Huge", R8(1e300), DISP_E_OVERFLOW, 0},
        {"Null", V(VT_NULL), DISP_E_TYPEMISMATCH, 0},
    };
    ObjectRef object;
    for (const Coercion& c : cases) {
        ASSERT_EQ(S_OK, ByName(object.get(), u"SetAutoStopDiskRemainSize", {I4(9)}).hr);
        const Call call = ByName(object.get(), u"SetAutoStopDiskRemainSize", {c.arg});
        EXPECT_EQ(c.expected, call.hr) << c.name;
        VARIANT floor = V(VT_EMPTY);
        ASSERT_EQ(S_OK,
                  ByName(object.get(), u"GetAutoStopRemainSize", {Ref(VT_VARIANT, &floor)}).hr);
        const double read = floor.vt == VT_R8 ? floor.dblVal : static_cast<double>(floor.lVal);
        EXPECT_EQ(SUCCEEDED(c.expected) ? static_cast<double>(c.floor) : 9.0, read) << c.name;
    }
    // A text number and a double for the other integer parameters.
    Bstr text(std::string(" 2 "));
    EXPECT_EQ(S_OK, ByName(object.get(), u"SetMessageSize", {Str(text.get())}).hr);
    EXPECT_EQ(S_OK, ByName(object.get(), u"SetMessageId", {R8(1.0), R8(32770.2)}).hr);
    EXPECT_EQ(DISP_E_OVERFLOW, ByName(object.get(), u"SetMessageSize", {R8(65535.5)}).hr);
}

TEST(ScriptNames, AnUnknownNameIsRefused) {
    ObjectRef object;
    std::u16string name = u"DivideEverything";
    OLECHAR* names[] = {reinterpret_cast<OLECHAR*>(name.data())};
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, object->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    EXPECT_EQ(DISPID_UNKNOWN, id);
}

}  // namespace
}  // namespace clipwerk::test
