// IClipwerkFrames, the object's second door: each piece exactly the frames asked for (no block
// rounding), in place when the first output is the source, lists as automation arrays, and the
// progress and the floor read as properties, from the virtual table and through IDispatch by
// name. Every piece is read back by an independent reader. Built for both systems.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/frames_client.h"
#include "tests/support/test_env.h"
#include "tests/support/variants.h"

namespace clipwerk::test {
namespace {

// Frames as a C++ client passes them: a typed array of 64-bit integers.
VARIANT FrameArray(const std::vector<uint64_t>& frames) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I8, 0, static_cast<ULONG>(frames.size()));
    void* data = nullptr;
    EXPECT_EQ(S_OK, SafeArrayAccessData(array, &data));
    for (size_t i = 0; i < frames.size(); ++i) {
        static_cast<int64_t*>(data)[i] = static_cast<int64_t>(frames[i]);
    }
    EXPECT_EQ(S_OK, SafeArrayUnaccessData(array));
    VARIANT v = V(VT_ARRAY | VT_I8);
    v.parray = array;
    return v;
}

struct FrameCase {
    const char* name;
    PcmFormat format;
    uint64_t sourceFrames;
    std::vector<uint64_t> asked;
    std::vector<uint64_t> expected;  // the last piece reaches the end of the source
    bool inPlace;
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class FramesDivide : public ::testing::TestWithParam<FrameCase> {};

// Each piece holds exactly its frames, byte for byte the source's audio at that place, as an
// independent reader sees it; IClipwerk would have cut at whole blocks of frames.
TEST_P(FramesDivide, CutsEveryPieceAtTheFrameAsked) {
    const FrameCase& c = GetParam();
    TempDir dir;
    const std::string source = dir.File("source.wav");
    const Bytes audio = PatternAudio(c.sourceFrames * c.format.blockAlign);
    WriteFile(source, CanonicalWave(c.format, audio));
    std::vector<std::string> outputs;
    for (size_t i = 0; i < c.asked.size(); ++i) {
        outputs.push_back(i == 0 && c.inPlace ? source : dir.File("piece" + std::to_string(i)));
    }
    ObjectRef object;
    FramesRef frames(object.get());
    ASSERT_NE(nullptr, frames.get());
    Bstr in(source);
    Owned names(NameArray(outputs));
    Owned lengths(FrameArray(c.asked));
    ASSERT_EQ(S_OK, frames->InitDivideFrames(in.get(), names.get(), lengths.get()));
    ASSERT_EQ(S_OK, frames->DoDivide());
    ASSERT_EQ(S_FALSE, WaitThroughProperty(frames.get()));
    uint64_t start = 0;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const IndependentRead read = ReadIndependently(outputs[i]);
        ASSERT_TRUE(read.ok) << outputs[i] << ": " << read.error;
        EXPECT_EQ(c.format.channels, read.channels);
        EXPECT_EQ(static_cast<int>(c.format.sampleRate), read.rate);
        EXPECT_EQ(c.expected[i], read.frames) << "piece " << i;
        const size_t from = start * c.format.blockAlign;
        const Bytes slice(audio.begin() + from,
                          audio.begin() + from + c.expected[i] * c.format.blockAlign);
        EXPECT_TRUE(read.audio == slice) << "piece " << i << " is not the source's audio";
        start += c.expected[i];
    }
    EXPECT_EQ(c.sourceFrames, start);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FramesDivide,
    ::testing::Values(
        // 1 and 2999 frames are no whole number of 4-frame blocks or of milliseconds.
        FrameCase{
            "Stereo44k", PcmFormat::Stereo44k(), 10007, {1, 2999, 3333}, {1, 2999, 7007}, false},
        FrameCase{
            "Mono22k", PcmFormat::Mono(22050), 22051, {7, 11025, 11019}, {7, 11025, 11019}, false},
        FrameCase{"Stereo48k",
                  PcmFormat{1, 2, 48000, 192000, 4, 16},
                  4803,
                  {1601, 1601, 1601},
                  {1601, 1601, 1601},
                  false},
        FrameCase{
            "InPlaceStereo44k", PcmFormat::Stereo44k(), 9001, {4501, 4499}, {4501, 4500}, true},
        FrameCase{"InPlaceMono22k", PcmFormat::Mono(22050), 3001, {1, 1, 1}, {1, 1, 2999}, true}));

struct Refused {
    const char* name;
    std::vector<std::string> outputs;  // under the test's folder
    std::vector<VARIANT> frames;
    HRESULT expected;
};

void PrintTo(const Refused& r, std::ostream* out) { *out << r.name; }

// A script's variable passed by reference, holding half a frame.
double kHalfFrame = 2.5;

class FramesRefused : public ::testing::TestWithParam<Refused> {};

// A length that is no whole frame count, or a list that does not match, is refused before any
// file is touched; a script's double is taken only while it is exact.
TEST_P(FramesRefused, BeforeAnyFileIsMade) {
    const Refused& r = GetParam();
    TempDir dir;
    const std::string source = dir.File("source.wav");
    WriteFile(source, CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(4000)));
    std::vector<std::string> outputs;
    for (const std::string& name : r.outputs) {
        outputs.push_back(dir.File(name));
    }
    ObjectRef object;
    FramesRef frames(object.get());
    Bstr in(source);
    Owned names(NameArray(outputs));
    // A string in the table stands for the text "twelve", made here: the array frees what it
    // holds, and a table's own allocation would outlive a run that only lists the tests.
    std::vector<VARIANT> values = r.frames;
    for (VARIANT& value : values) {
        if (value.vt == VT_BSTR) {
            value.bstrVal = Copy("twelve");
        }
    }
    Owned lengths(ArrayOf(values));
    EXPECT_EQ(r.expected, frames->InitDivideFrames(in.get(), names.get(), lengths.get()));
    for (const std::string& output : outputs) {
        EXPECT_FALSE(FileExists(output)) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FramesRefused,
    ::testing::Values(
        Refused{"Fraction", {"a", "b"}, {R8(2.5), I4(1)}, E_INVALIDARG},
        Refused{"FractionByReference", {"a", "b"}, {Ref(VT_R8, &kHalfFrame), I4(1)}, E_INVALIDARG},
        Refused{"Negative", {"a", "b"}, {I4(-1), I4(1)}, E_INVALIDARG},
        Refused{"DoubleBeyondExactIntegers",
                {"a", "b"},
                {R8(9007199254740992.0), I4(1)},
                DISP_E_OVERFLOW},
        Refused{"FewerLengthsThanNames", {"a", "b"}, {I4(100)}, E_INVALIDARG},
        Refused{"NoNumber", {"a", "b"}, {I4(1), Str(nullptr)}, DISP_E_TYPEMISMATCH},
        Refused{"EmptyLists", {}, {}, E_INVALIDARG},
        // 2^40 frames: beyond the source's 1000, the preparation's own refusal.
        Refused{"BeyondTheSource", {"a", "b"}, {I8(int64_t{1} << 40), I4(1)}, E_FAIL}));

// The frames door fails as IClipwerk does, with the same log line, and its floor is IClipwerk's.
TEST(FramesInterface, SharesThePreparationsLogLinesAndTheFloor) {
    TempDir dir;
    LogCapture log{dir};
    const std::string source = dir.File("source.wav");
    WriteFile(source, CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(4000)));
    ObjectRef object;
    FramesRef frames(object.get());
    ULONG floor = 0;
    EXPECT_EQ(S_OK, frames->get_AutoStopRemainSize(&floor));
    EXPECT_EQ(50u, floor);
    EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(7));
    EXPECT_EQ(S_OK, frames->get_AutoStopRemainSize(&floor));
    EXPECT_EQ(7u, floor);
    Bstr in(source);
    Owned names(NameArray({dir.File("a")}));
    Owned lengths(FrameArray({1001}));
    EXPECT_EQ(E_FAIL, frames->InitDivideFrames(in.get(), names.get(), lengths.get()));
    const std::vector<std::string> lines = log.Formats();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(
        "CClipwerk::InitMultiDivideWave() is failed by InvalidSize %d and HardDiskRemain "
        "shortage %d/%d",
        lines[0]);
}

// What a script does: names looked up on the object's one IDispatch (the class's default
// interface) and on the second interface's, the divide called with Array(...) lists of mixed
// number types, the progress read as a property until the job ends.
TEST(FramesInterface, ScriptsCallItByNameAndReadThePropertiesThroughIDispatch) {
    TempDir dir;
    const std::string source = dir.File("source.wav");
    const Bytes audio = PatternAudio(9001 * 4);
    WriteFile(source, CanonicalWave(PcmFormat::Stereo44k(), audio));
    ObjectRef object;
    FramesRef frames(object.get());
    void* found = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IDispatch, &found));
    auto* dispatch = static_cast<IDispatch*>(found);
    const char16_t* wanted[] = {u"InitDivideFrames", u"dodivide", u"Progress",
                                u"AutoStopRemainSize"};
    const DISPID expected[] = {101, 102, 104, 105};
    DISPID ids[4] = {};
    for (int i = 0; i < 4; ++i) {
        auto* name = const_cast<OLECHAR*>(reinterpret_cast<const OLECHAR*>(wanted[i]));
        EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &ids[i])) << i;
        EXPECT_EQ(expected[i], ids[i]);
        DISPID second = 0;
        EXPECT_EQ(S_OK, frames->GetIDsOfNames(IID_NULL, &name, 1, 0, &second));
        EXPECT_EQ(expected[i], second);
    }

    const std::vector<std::string> outputs = {dir.File("a.wav"), dir.File("b.wav"),
                                              dir.File("c.wav")};
    Owned names(NameArray(outputs));
    // A script's numbers: a long, an exact double, and a 64-bit integer.
    Owned lengths(ArrayOf({I4(3), R8(4000.0), I8(1)}));
    VARIANT args[3] = {lengths.get(), names.get(), Str(Copy(source))};
    DISPPARAMS params{args, nullptr, 3, 0};
    VARIANT result = V(VT_EMPTY);
    EXCEPINFO error{};
    UINT argErr = 0;
    ASSERT_EQ(S_OK, dispatch->Invoke(101, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &error,
                                     &argErr));
    VariantClear(&args[2]);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(S_OK,
              dispatch->Invoke(102, IID_NULL, 0, DISPATCH_METHOD, &none, &result, &error, &argErr));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    HRESULT hr = S_OK;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        result = V(VT_EMPTY);
        hr = dispatch->Invoke(104, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &error,
                              &argErr);
        ASSERT_EQ(VT_I4, result.vt);
        ASSERT_GE(result.lVal, 0);
        ASSERT_LE(result.lVal, 100);
    } while (hr == S_OK && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(S_FALSE, hr) << "the job ended";
    const uint64_t expectedFrames[] = {3, 4000, 4998};
    uint64_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const IndependentRead read = ReadIndependently(outputs[i]);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(expectedFrames[i], read.frames);
        EXPECT_TRUE(read.audio == Bytes(audio.begin() + start * 4,
                                        audio.begin() + (start + expectedFrames[i]) * 4));
        start += expectedFrames[i];
    }

    // The floor through its property; a property takes no argument and is no put.
    result = V(VT_EMPTY);
    EXPECT_EQ(S_OK, dispatch->Invoke(105, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &error,
                                     &argErr));
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(50, result.lVal);
    VARIANT extra = I4(1);
    DISPPARAMS one{&extra, nullptr, 1, 0};
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, dispatch->Invoke(105, IID_NULL, 0, DISPATCH_PROPERTYGET, &one,
                                                     &result, &error, &argErr));
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS putting{&extra, &put, 1, 1};
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, dispatch->Invoke(105, IID_NULL, 0, DISPATCH_PROPERTYPUT,
                                                      &putting, &result, &error, &argErr));
    dispatch->Release();
}

}  // namespace
}  // namespace clipwerk::test
