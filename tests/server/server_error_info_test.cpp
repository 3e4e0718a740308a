// Rich errors: a failing method of IClipwerk leaves an error object on the calling thread that
// names the cause (the library's sentence for the failure it recorded, which names the file),
// the ProgID and IClipwerk; the object says so through ISupportErrorInfo. The return codes stay
// as they were, and so do the log lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/narrow.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

std::string Text(BSTR text) {
    std::string narrow;
    const bool converted = platform::ToNarrow(text, &narrow);
    SysFreeString(text);
    return converted ? narrow : "<not text>";
}

struct TakenError {
    HRESULT got = E_FAIL;
    std::string description;
    std::string source;
    GUID guid{};
};

// Takes the calling thread's error object, as a client does after a failed call.
TakenError Take() {
    TakenError taken;
    IErrorInfo* info = nullptr;
    taken.got = GetErrorInfo(0, &info);
    if (info != nullptr) {
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, info->GetDescription(&text));
        taken.description = Text(text);
        EXPECT_EQ(S_OK, info->GetSource(&text));
        taken.source = Text(text);
        EXPECT_EQ(S_OK, info->GetGUID(&taken.guid));
        info->Release();
    }
    return taken;
}

TEST(ErrorInfo, TheObjectSupportsItForIClipwerkOnly) {
    ObjectRef object;
    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(S_OK,
              object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)));
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IClipwerk));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));
    IUnknown* identity = nullptr;
    ASSERT_EQ(S_OK, support->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(object.get()), identity) << "one identity";
    identity->Release();
    support->Release();
}

TEST(ErrorInfo, ARefusedPreparationNamesItsCause) {
    TempDir dir;
    LogCapture log(dir);
    ObjectRef object;
    Bstr source(dir.File("absent.wav"));
    BstrArray outputs({dir.File("out.wav")});
    ULONG lengths[] = {0};
    EXPECT_EQ(E_FAIL, object->InitMultiDivideWave(source.get(), 1, outputs.data(), lengths));
    const TakenError taken = Take();
    ASSERT_EQ(S_OK, taken.got);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ("CClipwerk::InitMultiDivideWave() is failed by CreateFile() 2", log.Lines().front());
    EXPECT_EQ(dir.File("absent.wav") + ": cannot open it: no such file (error 2)",
              taken.description);
    EXPECT_EQ("ClipwerkLib.Clipwerk.1", taken.source);
    EXPECT_TRUE(IsEqualGUID(IID_IClipwerk, taken.guid));
    EXPECT_EQ(S_FALSE, Take().got) << "taking the error object clears it";
}

// A failure that names a folder, not a file: the output's folder, whose free space cannot be
// measured because it is missing. The lines are as they were.
TEST(ErrorInfo, TheDescriptionNamesTheFolderThatIsMissing) {
    TempDir dir;
    LogCapture log(dir);
    ObjectRef object;
    Bstr in(dir.File("in.wav"));
    WriteFile(dir.File("in.wav"), CanonicalWave(PcmFormat::Mono(8000), PatternAudio(16000)));
    Bstr output(dir.File("missing/out.wav"));
    BSTR inputs[] = {in.get(), in.get()};
    EXPECT_EQ(E_FAIL, object->InitMultiCombineWave(inputs, 2, output.get()));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(0u, lines.front().rfind("GetDiskFreeSpaceEx() failed: not found path", 0));
    EXPECT_EQ(dir.File("missing") + ": no such folder (error 2)", Take().description);
}

TEST(ErrorInfo, SuccessLeavesNoneAndARefusedArgumentItsSentence) {
    TempDir dir;
    LogCapture log(dir);
    ObjectRef object;
    Bstr source(dir.File("absent.wav"));
    BstrArray outputs({dir.File("out.wav")});
    ULONG lengths[] = {0};
    EXPECT_EQ(E_FAIL, object->InitMultiDivideWave(source.get(), 1, outputs.data(), lengths));
    EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(3));
    EXPECT_EQ(S_FALSE, Take().got) << "a successful call clears an earlier error object";
    EXPECT_EQ(E_POINTER, object->GetAutoStopRemainSize(nullptr));
    EXPECT_EQ("GetAutoStopRemainSize: no place was given for the floor.", Take().description)
        << "a refusal that logged nothing still says what it refused";
}

// Through IDispatch the failure arrives as DISP_E_EXCEPTION, its EXCEPINFO naming the same
// cause, so that a script's Err.Description does.
TEST(ErrorInfo, ADispatchedFailureDescribesItsCause) {
    TempDir dir;
    LogCapture log(dir);
    ObjectRef object;
    Bstr source(dir.File("absent.wav"));
    Bstr output(dir.File("out.wav"));
    BSTR outputs[] = {output.get()};
    ULONG lengths[] = {0};
    VARIANT args[4];  // the last parameter first
    for (VARIANT& arg : args) {
        std::memset(&arg, 0, sizeof arg);
    }
    args[3].vt = VT_BSTR;
    args[3].bstrVal = source.get();
    args[2].vt = VT_I4;
    args[2].lVal = 1;
    args[1].vt = VT_BYREF | VT_BSTR;
    args[1].pbstrVal = outputs;
    args[0].vt = VT_BYREF | VT_UI4;
    args[0].pulVal = lengths;
    DISPPARAMS params{args, nullptr, 4, 0};
    EXCEPINFO exception{};
    UINT argErr = 0;
    ASSERT_EQ(DISP_E_EXCEPTION, object->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                               &exception, &argErr));
    EXPECT_EQ(E_FAIL, exception.scode);
    ASSERT_FALSE(log.Lines().empty());
    const std::string sentence =
        dir.File("absent.wav") + ": cannot open it: no such file (error 2)";
    EXPECT_EQ(sentence, Text(exception.bstrDescription));
    EXPECT_EQ("ClipwerkLib.Clipwerk.1", Text(exception.bstrSource));
    SysFreeString(exception.bstrHelpFile);
    EXPECT_EQ(sentence, Take().description);
}

}  // namespace
}  // namespace clipwerk::test
