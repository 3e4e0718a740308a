// Bad inputs through IDispatch, as scripts and careless or hostile clients pass them: negative
// numbers for unsigned parameters whatever the width of the literal, arrays whose own type is
// not what their variant says, a method read as a property, windows and messages the job must
// not post to, missing names. Each is refused with its HRESULT and a sentence, no file is
// written and the object goes on working. Built for both systems: on Windows the variants and
// arrays are oleaut32's.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/narrow.h"
#include "tests/support/test_env.h"
#include "tests/support/variants.h"

namespace clipwerk::test {
namespace {

std::string Text(BSTR text) {
    std::string narrow;
    const bool converted = text != nullptr && platform::ToNarrow(text, &narrow);
    SysFreeString(text);
    return converted ? narrow : "";
}

VARIANT I2(SHORT value) {
    VARIANT v = V(VT_I2);
    v.iVal = value;
    return v;
}

// The WAVE files in a folder, by name (the log capture keeps its own files there too).
std::set<std::string> Listing(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().extension() == ".wav") {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

// A vector whose own type and features a test may forge; put back before it is destroyed.
class Forged {
public:
    Forged(VARTYPE vt, ULONG count) : array_(SafeArrayCreateVector(vt, 0, count)) {
        EXPECT_NE(nullptr, array_);
        features_ = array_->fFeatures;
    }
    ~Forged() {
        array_->fFeatures = features_;
        EXPECT_EQ(S_OK, SafeArrayDestroy(array_));
    }
    Forged(const Forged&) = delete;
    Forged& operator=(const Forged&) = delete;
    SAFEARRAY* get() const { return array_; }
    // VT_ARRAY|vt, whatever the array holds.
    VARIANT As(VARTYPE vt) const {
        VARIANT v = V(static_cast<VARTYPE>(VT_ARRAY | vt));
        v.parray = array_;
        return v;
    }

private:
    SAFEARRAY* array_;
    USHORT features_ = 0;
};

struct Refused {
    HRESULT hr = S_OK;        // the method's own code (the EXCEPINFO's for DISP_E_EXCEPTION)
    std::string description;  // the EXCEPINFO's, else the error object's
};

// Calls `memid` with `args` in declaration order, as a script does.
Refused Call(IClipwerk* object, DISPID memid, std::vector<VARIANT> args,
             WORD flags = DISPATCH_METHOD) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    VARIANT result = V(VT_EMPTY);
    EXCEPINFO excep{};
    UINT argErr = 0;
    Refused refused;
    refused.hr = object->Invoke(memid, IID_NULL, 0, flags, &params, &result, &excep, &argErr);
    VariantClear(&result);
    if (refused.hr == DISP_E_EXCEPTION) {
        refused.hr = excep.scode;
        refused.description = Text(excep.bstrDescription);
    } else {
        IErrorInfo* info = nullptr;
        if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
            BSTR text = nullptr;
            EXPECT_EQ(S_OK, info->GetDescription(&text));
            refused.description = Text(text);
            info->Release();
        }
    }
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);
    return refused;
}

// A source and a prepared-job's worth of names, in a folder that nothing else writes.
struct Scene {
    TempDir dir;
    LogCapture log{dir};
    ObjectRef object;
    Bstr source{dir.File("source.wav")};
    Bstr piece{dir.File("piece.wav")};
    Scene() {
        WriteFile(dir.File("source.wav"),
                  CanonicalWave(PcmFormat::Mono(8000), PatternAudio(8000 * 2 * 3)));
    }
};

constexpr DISPID kInitDivide = 4;
constexpr DISPID kSetClientHwnd = 5;
constexpr DISPID kSetMessageSize = 6;
constexpr DISPID kSetMessageId = 7;
constexpr DISPID kInitCombine = 10;
constexpr DISPID kSetFloor = 12;
constexpr DISPID kGetFloor = 13;

struct BadInput {
    const char* name;
    DISPID memid;
    // The arguments, in declaration order, made from the scene (and the forged array it keeps).
    std::function<std::vector<VARIANT>(Scene&, Forged*&)> args;
    HRESULT hr;
    const char* description;  // the start of the sentence
};

void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

std::vector<VARIANT> Divide(Scene& s, VARIANT names, VARIANT lengths) {
    return {Str(s.source.get()), I4(1), names, lengths};
}

// One output name as a script's list; the length `length`.
std::vector<VARIANT> DivideWithLength(Scene& s, VARIANT length) {
    return Divide(s, Str(s.piece.get()), length);
}

// A list of VT_I4 numbers dressed as the type `vt` its variant names.
Forged* NumbersAs(Forged*& keep, VARTYPE made) {
    keep = new Forged(made, 1);
    return keep;
}

const BadInput kBadInputs[] = {
    {"FloorMinusOneAsI2", kSetFloor, [](Scene&, Forged*&) { return std::vector{I2(-1)}; },
     DISP_E_OVERFLOW,
     "SetAutoStopDiskRemainSize: the value given for dwStopRemainSize is out of its range"},
    {"FloorMinus40000AsI4", kSetFloor, [](Scene&, Forged*&) { return std::vector{I4(-40000)}; },
     DISP_E_OVERFLOW, "SetAutoStopDiskRemainSize: the value given for dwStopRemainSize"},
    {"FloorMinusOneAsR8", kSetFloor, [](Scene&, Forged*&) { return std::vector{R8(-1.0)}; },
     DISP_E_OVERFLOW, "SetAutoStopDiskRemainSize: the value given for dwStopRemainSize"},
    {"FloorMinusOneAsI8", kSetFloor, [](Scene&, Forged*&) { return std::vector{I8(-1)}; },
     DISP_E_OVERFLOW, "SetAutoStopDiskRemainSize: the value given for dwStopRemainSize"},
    {"MessageSizeMinusOne", kSetMessageSize, [](Scene&, Forged*&) { return std::vector{I2(-1)}; },
     DISP_E_OVERFLOW, "SetMessageSize: the value given for NumOfWndMsg is out of its range"},
    {"MessageIdMinusOne", kSetMessageId,
     [](Scene&, Forged*&) {
         return std::vector{I4(0), I4(-1)};
     },
     DISP_E_OVERFLOW, "SetMessageId: the value given for MessageId is out of its range"},
    {"LengthMinusOneAsI4", kInitDivide,
     [](Scene& s, Forged*&) { return DivideWithLength(s, I4(-1)); }, DISP_E_OVERFLOW,
     "InitMultiDivideWave: the value given for pDivideInfo is out of its range"},
    {"LengthMinusOneAsR8", kInitDivide,
     [](Scene& s, Forged*&) { return DivideWithLength(s, R8(-1.0)); }, DISP_E_OVERFLOW,
     "InitMultiDivideWave: the value given for pDivideInfo"},
    {"NamesOfNumbersCalledStrings", kInitDivide,
     [](Scene& s, Forged*& keep) { return Divide(s, NumbersAs(keep, VT_I4)->As(VT_BSTR), I4(0)); },
     DISP_E_TYPEMISMATCH, "InitMultiDivideWave: the value given for pbstrFileNames"},
    {"LengthsOfSignedCalledUnsigned", kInitDivide,
     [](Scene& s, Forged*& keep) {
         return Divide(s, Str(s.piece.get()), NumbersAs(keep, VT_I4)->As(VT_UI4));
     },
     DISP_E_TYPEMISMATCH, "InitMultiDivideWave: the value given for pDivideInfo"},
    {"NamesWithoutTheirStringFeature", kInitDivide,
     [](Scene& s, Forged*& keep) {
         keep = new Forged(VT_BSTR, 1);
         keep->get()->fFeatures &= static_cast<USHORT>(~FADF_BSTR);
         return Divide(s, keep->As(VT_BSTR), I4(0));
     },
     E_INVALIDARG, "InitMultiDivideWave: the array given for pbstrFileNames does not hold"},
    {"NumbersClaimingToHoldVariants", kInitDivide,
     [](Scene& s, Forged*& keep) {
         keep = new Forged(VT_I4, 1);
         keep->get()->fFeatures |= FADF_VARIANT;
         return Divide(s, Str(s.piece.get()), keep->As(VT_I4));
     },
     E_INVALIDARG, "InitMultiDivideWave: the array given for pDivideInfo does not hold"},
    {"BroadcastWindow", kSetClientHwnd, [](Scene&, Forged*&) { return std::vector{I4(0xFFFF)}; },
     E_INVALIDARG, "SetClientHwnd: the window is not one of this program's own"},
    {"CloseAsMessage", kSetMessageId,
     [](Scene&, Forged*&) {
         return std::vector{I4(0), I4(0x0010)};
     },
     E_INVALIDARG, "SetMessageId: message 16 is a system message"},
    {"NoMessageTable", kSetMessageId,
     [](Scene&, Forged*&) {
         return std::vector{I4(0), I4(0x8001)};
     },
     E_FAIL, "SetMessageId: there is no message table"},
    {"NullOutputName", kInitDivide,
     [](Scene& s, Forged*&) { return Divide(s, Str(nullptr), I4(0)); }, E_INVALIDARG,
     "InitMultiDivideWave: output name 1 is missing."},
    {"NullSourceName", kInitDivide,
     [](Scene& s, Forged*&) {
         return std::vector{Str(nullptr), I4(1), Str(s.piece.get()), I4(0)};
     },
     E_POINTER, "InitMultiDivideWave: no source file was named."},
    {"NullCombineOutput", kInitCombine,
     [](Scene& s, Forged*&) {
         return std::vector{Str(s.source.get()), I4(1), Str(nullptr)};
     },
     E_POINTER, "InitMultiCombineWave: no output file was named."},
    {"NullCombineInput", kInitCombine,
     [](Scene& s, Forged*&) {
         return std::vector{Str(nullptr), I4(1), Str(s.piece.get())};
     },
     E_INVALIDARG, "InitMultiCombineWave: input name 1 is missing."},
    {"NoOutputs", kInitDivide,
     [](Scene& s, Forged*&) {
         return std::vector{Str(s.source.get()), I4(0), Str(s.piece.get()), I4(0)};
     },
     E_INVALIDARG, "InitMultiDivideWave: a divide makes at least one file; 0 were asked for."},
    {"NoInputs", kInitCombine,
     [](Scene& s, Forged*&) {
         return std::vector{Str(s.source.get()), I4(0), Str(s.piece.get())};
     },
     E_INVALIDARG, "InitMultiCombineWave: a combine takes at least one input; 0 were given."},
};

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, AreRefusedWithTheirCodeAndASentenceAndNothingIsWritten) {
    const BadInput& c = GetParam();
    Scene scene;
    const std::set<std::string> before = Listing(scene.dir);
    Forged* forged = nullptr;
    const Refused refused = Call(scene.object.get(), c.memid, c.args(scene, forged));
    delete forged;
    EXPECT_EQ(c.hr, refused.hr) << std::hex << refused.hr;
    EXPECT_EQ(0u, refused.description.rfind(c.description, 0)) << refused.description;
    EXPECT_EQ('.', refused.description.empty() ? 0 : refused.description.back())
        << "one whole sentence: " << refused.description;
    EXPECT_EQ(before, Listing(scene.dir));
    // The object goes on as it was: its floor unchanged, a divide still prepared and run.
    ULONG floor = 0;
    EXPECT_EQ(S_OK, Call(scene.object.get(), kGetFloor, {Ref(VT_UI4, &floor)}).hr);
    EXPECT_EQ(50u, floor);
    ASSERT_EQ(S_OK, Call(scene.object.get(), kSetFloor, {I4(0)}).hr);
    ASSERT_EQ(S_OK, Call(scene.object.get(), kInitDivide, DivideWithLength(scene, I4(0))).hr);
    ASSERT_EQ(S_OK, scene.object->DoMultiDivide());
    EXPECT_EQ(S_FALSE, WaitForJob(scene.object.get()));
    EXPECT_TRUE(FileExists(scene.dir.File("piece.wav")));
}

INSTANTIATE_TEST_SUITE_P(Dispatch, BadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Read as a property, a method is not called: a prepared divide does not start, and each method
// says so; a property's get still reads, and JScript's METHOD|PROPERTYGET still calls.
TEST(MethodsReadAsProperties, AreNotCalled) {
    Scene scene;
    ASSERT_EQ(S_OK, Call(scene.object.get(), kSetFloor, {I4(0)}).hr);
    ASSERT_EQ(S_OK, Call(scene.object.get(), kInitDivide, DivideWithLength(scene, I4(0))).hr);
    const std::set<std::string> before = Listing(scene.dir);
    for (const DISPID memid : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 101, 102, 103}) {
        SCOPED_TRACE(memid);
        const Refused refused = Call(scene.object.get(), memid, {}, DISPATCH_PROPERTYGET);
        EXPECT_EQ(DISP_E_MEMBERNOTFOUND, refused.hr);
        EXPECT_NE(std::string::npos,
                  refused.description.find(" is a method: it is called, not read as a property."))
            << refused.description;
    }
    EXPECT_EQ(before, Listing(scene.dir)) << "the prepared divide did not start";
    EXPECT_EQ(S_FALSE, Call(scene.object.get(), 104, {}, DISPATCH_PROPERTYGET).hr);
    EXPECT_EQ(S_OK, Call(scene.object.get(), 9, {}, DISPATCH_METHOD | DISPATCH_PROPERTYGET).hr);
    EXPECT_EQ(S_FALSE, WaitForJob(scene.object.get()));
    EXPECT_TRUE(FileExists(scene.dir.File("piece.wav")));
}

}  // namespace
}  // namespace clipwerk::test
