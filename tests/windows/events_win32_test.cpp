// ClipwerkLib.dll's events as a C++ client on a single-threaded apartment meets them, written
// against the header and identifiers made from ClipwerkLib.idl: the events interface named by
// IProvideClassInfo2 and by the class's type information, a sink advised on its connection
// point, and the thread's own message loop, through which every event of a divide and a combine
// arrives on that thread. The next job is prepared and started in the finish event.
#include <gtest/gtest.h>
#include <ocidl.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ClipwerkLib_h.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

std::wstring Wide(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

// The events as they arrive: "FileDone 1", "Failed 2 2 <sentence>", "Finished".
class Sink final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch) ||
            IsEqualGUID(riid, DIID__IClipwerkEvents)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params,
                                     VARIANT*, EXCEPINFO*, UINT*) override {
        static const char* const kNames[] = {"?", "FileDone", "Finished", "Stopped", "Failed"};
        std::string line = dispid >= 1 && dispid <= 4 ? kNames[dispid] : "?";
        for (UINT i = params->cArgs; i > 0; --i) {
            const VARIANT& arg = params->rgvarg[i - 1];
            if (arg.vt == VT_BSTR) {
                const std::wstring text(arg.bstrVal, ::SysStringLen(arg.bstrVal));
                line += " " + std::string(text.begin(), text.end());
            } else {
                line += arg.vt == VT_I4 ? " " + std::to_string(arg.lVal) : " ?";
            }
        }
        heard.push_back(line);
        offThread = offThread || ::GetCurrentThreadId() != home;
        if (line == "Finished") {
            if (onFinished) {
                onFinished();
            }
            if (quitOnFinished) {
                ::PostQuitMessage(0);
            }
        }
        return S_OK;
    }

    ULONG references = 0;
    std::vector<std::string> heard;
    DWORD home = ::GetCurrentThreadId();
    bool offThread = false;
    bool quitOnFinished = true;
    std::function<void()> onFinished;
};

// The thread's message loop, until a Finished event quits it.
void RunMessageLoop() {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

class Events : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        module_ = ::LoadLibraryW(Wide(CLIPWERK_DLL).c_str());
        ASSERT_NE(module_, nullptr) << ::GetLastError();
        const auto getClassObject = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_, "DllGetClassObject")));
        IClassFactory* factory = nullptr;
        ASSERT_EQ(S_OK, getClassObject(CLSID_Clipwerk, IID_IClassFactory,
                                       reinterpret_cast<void**>(&factory)));
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IClipwerk,
                                                reinterpret_cast<void**>(&object_)));
        factory->Release();
        folder_ = std::filesystem::temp_directory_path() /
                  ("clipwerk-events-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::create_directories(folder_);
        source_ = File("source.wav");
        audio_ = PatternAudio(3 * 16000);
        WriteFile(source_, CanonicalWave(PcmFormat::Mono(8000), audio_));
    }
    void TearDown() override {
        if (point_ != nullptr) {
            EXPECT_EQ(S_OK, point_->Unadvise(cookie_));
            point_->Release();
        }
        if (object_ != nullptr) {
            EXPECT_EQ(0u, object_->Release());
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        ::FreeLibrary(module_);
        ::CoUninitialize();
    }
    std::string File(const std::string& name) const { return (folder_ / name).string(); }

    // Advised as a client that knows only the object: the events' IID from IProvideClassInfo2.
    void Advise() {
        IProvideClassInfo2* info = nullptr;
        ASSERT_EQ(S_OK,
                  object_->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)));
        GUID events{};
        ASSERT_EQ(S_OK, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events));
        info->Release();
        IConnectionPointContainer* container = nullptr;
        ASSERT_EQ(S_OK, object_->QueryInterface(IID_IConnectionPointContainer,
                                                reinterpret_cast<void**>(&container)));
        ASSERT_EQ(S_OK, container->FindConnectionPoint(events, &point_));
        container->Release();
        ASSERT_EQ(S_OK, point_->Advise(&sink_, &cookie_));
    }
    HRESULT PrepareDivide() {
        std::vector<std::wstring> names = {Wide(File("a.wav")), Wide(File("b.wav")),
                                           Wide(File("c.wav"))};
        BSTR list[3];
        for (int i = 0; i < 3; ++i) {
            list[i] = ::SysAllocString(names[i].c_str());
        }
        unsigned long lengths[3] = {1000, 1000, 1000};
        BSTR in = ::SysAllocString(Wide(source_).c_str());
        const HRESULT hr = object_->InitMultiDivideWave(in, 3, list, lengths);
        ::SysFreeString(in);
        for (BSTR name : list) {
            ::SysFreeString(name);
        }
        return hr;
    }
    HRESULT PrepareCombine() {
        BSTR list[2] = {::SysAllocString(Wide(source_).c_str()),
                        ::SysAllocString(Wide(source_).c_str())};
        BSTR out = ::SysAllocString(Wide(File("combined.wav")).c_str());
        const HRESULT hr = object_->InitMultiCombineWave(list, 2, out);
        for (BSTR name : list) {
            ::SysFreeString(name);
        }
        ::SysFreeString(out);
        return hr;
    }

    HMODULE module_ = nullptr;
    IClipwerk* object_ = nullptr;
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
    Sink sink_;
    std::filesystem::path folder_;
    std::string source_;
    Bytes audio_;
};

// What .NET interop and VB6 read: the class's default source interface in its type information.
TEST_F(Events, TheClassInformationNamesTheEventsInterface) {
    IProvideClassInfo2* info = nullptr;
    ASSERT_EQ(S_OK,
              object_->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)));
    GUID events{};
    EXPECT_EQ(S_OK, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events));
    EXPECT_TRUE(IsEqualGUID(DIID__IClipwerkEvents, events));
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(S_OK, info->GetClassInfo(&coclass));
    info->Release();
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, coclass->GetTypeAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(CLSID_Clipwerk, attributes->guid));
    const UINT implemented = attributes->cImplTypes;
    coclass->ReleaseTypeAttr(attributes);
    bool found = false;
    for (UINT i = 0; i < implemented; ++i) {
        INT flags = 0;
        ASSERT_EQ(S_OK, coclass->GetImplTypeFlags(i, &flags));
        if (flags != (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) {
            continue;
        }
        HREFTYPE reference = 0;
        ITypeInfo* source = nullptr;
        ASSERT_EQ(S_OK, coclass->GetRefTypeOfImplType(i, &reference));
        ASSERT_EQ(S_OK, coclass->GetRefTypeInfo(reference, &source));
        ASSERT_EQ(S_OK, source->GetTypeAttr(&attributes));
        found = IsEqualGUID(DIID__IClipwerkEvents, attributes->guid);
        EXPECT_EQ(TKIND_DISPATCH, attributes->typekind);
        source->ReleaseTypeAttr(attributes);
        source->Release();
    }
    EXPECT_TRUE(found) << "no [default, source] events interface";
    coclass->Release();
}

// Every piece, then the end, through the thread's own message loop, on that thread; the pieces
// hold the source's audio.
TEST_F(Events, ADivideAndACombineArriveThroughTheMessageLoop) {
    Advise();
    ASSERT_EQ(S_OK, PrepareDivide());
    ASSERT_EQ(S_OK, object_->DoMultiDivide());
    RunMessageLoop();
    EXPECT_EQ((std::vector<std::string>{"FileDone 1", "FileDone 2", "FileDone 3", "Finished"}),
              sink_.heard);
    Bytes joined;
    for (const char* piece : {"a.wav", "b.wav", "c.wav"}) {
        const Bytes wave = ReadFile(File(piece));
        ASSERT_EQ(44u + 16000u, wave.size()) << piece;
        joined.insert(joined.end(), wave.begin() + 44, wave.end());
    }
    EXPECT_EQ(audio_, joined);

    sink_.heard.clear();
    ASSERT_EQ(S_OK, PrepareCombine());
    ASSERT_EQ(S_OK, object_->DoMultiCombine());
    RunMessageLoop();
    EXPECT_EQ(std::vector<std::string>{"Finished"}, sink_.heard);
    Bytes twice = audio_;
    twice.insert(twice.end(), audio_.begin(), audio_.end());
    EXPECT_EQ(CanonicalWave(PcmFormat::Mono(8000), twice), ReadFile(File("combined.wav")));
    EXPECT_FALSE(sink_.offThread) << "an event was raised off the client's thread";
}

// A failure names its file in the library's sentence.
TEST_F(Events, AFailureArrivesWithItsSentence) {
    Advise();
    std::filesystem::create_directories(folder_ / "gone");
    std::vector<std::wstring> names = {Wide(File("a.wav")), Wide(File("gone\\b.wav"))};
    BSTR list[2] = {::SysAllocString(names[0].c_str()), ::SysAllocString(names[1].c_str())};
    unsigned long lengths[2] = {1000, 1000};
    BSTR in = ::SysAllocString(Wide(source_).c_str());
    ASSERT_EQ(S_OK, object_->InitMultiDivideWave(in, 2, list, lengths));
    ::SysFreeString(in);
    ::SysFreeString(list[0]);
    ::SysFreeString(list[1]);
    std::filesystem::remove(folder_ / "gone");
    ASSERT_EQ(S_OK, object_->DoMultiDivide());
    RunMessageLoop();
    ASSERT_EQ(3u, sink_.heard.size());
    EXPECT_EQ("FileDone 1", sink_.heard[0]);
    EXPECT_EQ(0u, sink_.heard[1].rfind("Failed 2 2 ", 0)) << sink_.heard[1];
    EXPECT_NE(std::string::npos, sink_.heard[1].find("b.wav")) << sink_.heard[1];
    EXPECT_EQ("Finished", sink_.heard[2]);
}

// The next job at once from the finish event, twenty times in twenty.
TEST_F(Events, TheNextJobStartsInTheFinishEvent) {
    Advise();
    int left = 20;
    std::vector<HRESULT> results;
    sink_.quitOnFinished = false;
    sink_.onFinished = [&] {
        if (--left == 0) {
            ::PostQuitMessage(0);
            return;
        }
        results.push_back(PrepareCombine());
        results.push_back(object_->DoMultiCombine());
    };
    ASSERT_EQ(S_OK, PrepareCombine());
    ASSERT_EQ(S_OK, object_->DoMultiCombine());
    RunMessageLoop();
    EXPECT_EQ(std::vector<HRESULT>(38, S_OK), results);
    EXPECT_EQ(20u, sink_.heard.size());
}

}  // namespace
}  // namespace clipwerk::test
