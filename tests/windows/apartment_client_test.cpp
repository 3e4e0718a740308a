// Clients in another apartment than the object's, which COM hands a proxy: a thread of the
// multithreaded apartment and a second single-threaded one get the object marshaled from the
// test's own apartment, and a multithreaded client creates one itself, which COM puts in an
// apartment of its own since the class is apartment-threaded. Every call crosses the DLL's own
// proxy and stub: each name and length of the lists, both getters' values, every method of both
// interfaces, the jobs' outputs byte for byte, the messages to a window of the client's thread.
// Every case registers the DLL and unregisters it at its end.
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ClipwerkLib_h.h"
#include "tests/support/wave_builder.h"
#include "tests/windows/com_registration.h"
#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::test {
namespace {

constexpr UINT kFileDoneMessage = WM_APP + 1;
constexpr UINT kEventMessage = WM_APP + 2;
constexpr WPARAM kFileDone = 100;
constexpr WPARAM kStopped = 6;
constexpr UINT_PTR kDeadlineTimer = 1;

const PcmFormat kMono = PcmFormat::Mono(8000);
constexpr size_t kMonoFramesPerMs = 8;
constexpr size_t kMonoBlock = 2;

struct Posted {
    UINT message;
    WPARAM code;
    LPARAM number;
    bool operator==(const Posted&) const = default;
};

void PrintTo(const Posted& posted, std::ostream* out) {
    *out << "{" << posted.message << ", " << posted.code << ", " << posted.number << "}";
}

std::vector<Posted> FilesDone(size_t count) {
    std::vector<Posted> out;
    for (size_t number = 1; number <= count; ++number) {
        out.push_back({kFileDoneMessage, kFileDone, static_cast<LPARAM>(number)});
    }
    return out;
}

Bytes Slice(const Bytes& audio, size_t from, size_t to) {
    return Bytes(audio.begin() + static_cast<ptrdiff_t>(from),
                 audio.begin() + static_cast<ptrdiff_t>(to));
}

// BSTRs made from UTF-8 names, freed when they go; data() is the lists' pointer to the first.
class Names {
public:
    explicit Names(const std::vector<std::string>& utf8) {
        for (const std::string& name : utf8) {
            texts_.push_back(::SysAllocString(Wide(name).c_str()));
        }
    }
    ~Names() {
        for (BSTR text : texts_) {
            ::SysFreeString(text);
        }
    }
    Names(const Names&) = delete;
    Names& operator=(const Names&) = delete;
    BSTR* data() { return texts_.data(); }
    BSTR operator[](size_t i) const { return texts_[i]; }
    long size() const { return static_cast<long>(texts_.size()); }

private:
    std::vector<BSTR> texts_;
};

// A window of the thread that makes it, and the thread's own message loop for it.
class ClientWindow {
public:
    ClientWindow() {
        WNDCLASSEXW type{};
        type.cbSize = sizeof(type);
        type.lpfnWndProc = ::DefWindowProcW;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = L"ClipwerkApartmentClient";
        ::RegisterClassExW(&type);
        window_ = ::CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, type.hInstance, nullptr);
    }
    ~ClientWindow() {
        if (window_ != nullptr) {
            ::DestroyWindow(window_);
        }
    }
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;
    HWND get() const { return window_; }

    // The object's messages, until `count` have come; fails when a minute passes without them.
    std::vector<Posted> Receive(size_t count) {
        std::vector<Posted> got;
        ::SetTimer(window_, kDeadlineTimer, 60000, nullptr);
        MSG message{};
        while (got.size() < count) {
            const BOOL status = ::GetMessageW(&message, window_, 0, 0);
            if (status <= 0) {
                ADD_FAILURE() << "GetMessageW: " << status;
                break;
            }
            if (message.message == WM_TIMER && message.wParam == kDeadlineTimer) {
                ADD_FAILURE() << "no more messages within a minute";
                break;
            }
            Keep(message, &got);
        }
        ::KillTimer(window_, kDeadlineTimer);
        return got;
    }
    // The messages already waiting, without blocking.
    std::vector<Posted> Waiting() {
        std::vector<Posted> got;
        MSG message{};
        while (::PeekMessageW(&message, window_, 0, 0, PM_REMOVE)) {
            Keep(message, &got);
        }
        return got;
    }

private:
    static void Keep(const MSG& message, std::vector<Posted>* got) {
        if (message.message == kFileDoneMessage || message.message == kEventMessage) {
            got->push_back({message.message, message.wParam, message.lParam});
        } else {
            ::DispatchMessageW(&message);
        }
    }

    HWND window_ = nullptr;
};

// Asks the progress through `read` until the job has ended: its last result, with the percent.
HRESULT WaitForEnd(const std::function<HRESULT(USHORT*)>& read, USHORT* percent) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    HRESULT hr = read(percent);
    while (hr == S_OK && std::chrono::steady_clock::now() < deadline) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
        hr = read(percent);
    }
    return hr;
}

HRESULT WaitForJob(IClipwerk* object) {
    USHORT percent = 0;
    const HRESULT hr =
        WaitForEnd([object](USHORT* p) { return object->GetCurrentProgress(p); }, &percent);
    EXPECT_EQ(100, percent);
    return hr;
}

enum class Reach { kMarshaledToMta, kMarshaledToSta, kCreatedOnMta };

struct ClientCase {
    const char* name;
    Reach reach;
};

void PrintTo(const ClientCase& c, std::ostream* out) { *out << c.name; }

struct ClientStart {
    DWORD model;
    const std::function<void()>* body;
};

DWORD WINAPI ClientThread(void* parameter) {
    const ClientStart& start = *static_cast<const ClientStart*>(parameter);
    if (FAILED(::CoInitializeEx(nullptr, start.model))) {
        ADD_FAILURE() << "CoInitializeEx on the client's thread";
        return 1;
    }
    (*start.body)();
    ::CoUninitialize();
    return 0;
}

class OtherApartment : public ::testing::TestWithParam<ClientCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(std::optional<DWORD>(0), Register(BuiltDllPath()));
        ASSERT_EQ(S_OK, ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        initialized_ = true;
        ASSERT_EQ(S_OK, ::CoCreateInstance(CLSID_Clipwerk, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IClipwerk, reinterpret_cast<void**>(&own_)));
    }
    void TearDown() override {
        if (own_ != nullptr) {
            own_->Release();
        }
        if (initialized_) {
            ::CoUninitialize();
        }
        EXPECT_EQ(std::optional<DWORD>(0), Unregister(BuiltDllPath()));
    }

    // Runs `body` with the object as the case's client reaches it, on a thread of the client's
    // own apartment; this thread, the apartment of the object it marshals, serves the calls
    // that reach that object until the client's thread has ended.
    void RunClient(const std::function<void(IClipwerk*)>& body) {
        const Reach reach = GetParam().reach;
        IStream* stream = nullptr;
        if (reach != Reach::kCreatedOnMta) {
            ASSERT_EQ(S_OK, ::CoMarshalInterThreadInterfaceInStream(IID_IClipwerk, own_, &stream));
        }
        const std::function<void()> client = [&] {
            IClipwerk* object = nullptr;
            if (stream != nullptr) {
                ASSERT_EQ(S_OK, ::CoGetInterfaceAndReleaseStream(
                                    stream, IID_IClipwerk, reinterpret_cast<void**>(&object)));
            } else {
                ASSERT_EQ(S_OK,
                          ::CoCreateInstance(CLSID_Clipwerk, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IClipwerk, reinterpret_cast<void**>(&object)));
            }
            ASSERT_NE(nullptr, object);
            // Only a proxy answers IMultiQI: the object itself does not.
            IUnknown* proxy = nullptr;
            EXPECT_EQ(S_OK, object->QueryInterface(IID_IMultiQI, reinterpret_cast<void**>(&proxy)))
                << "the client holds the object itself, not a proxy";
            if (proxy != nullptr) {
                proxy->Release();
            }
            body(object);
            object->Release();
        };
        ClientStart start{reach == Reach::kMarshaledToSta ? DWORD{COINIT_APARTMENTTHREADED}
                                                          : DWORD{COINIT_MULTITHREADED},
                          &client};
        HANDLE thread = ::CreateThread(nullptr, 0, ClientThread, &start, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        while (::MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) !=
               WAIT_OBJECT_0) {
            MSG message{};
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
        ::CloseHandle(thread);
    }

    std::string File(const std::string& name) const { return folder_ / name; }

    // The object, created in this thread's apartment: the one marshaled to the client, and the
    // reference for what a call in its own apartment answers.
    IClipwerk* own_ = nullptr;
    Win32TempFolder folder_;

private:
    bool initialized_ = false;
};

// The window and its message table, set through the proxy, for messages to the client's thread.
void Attach(IClipwerk* object, const ClientWindow& window) {
    EXPECT_EQ(S_OK, object->SetClientHwnd(reinterpret_cast<wireHWND>(window.get())));
    EXPECT_EQ(S_OK, object->SetMessageSize(2));
    EXPECT_EQ(S_OK, object->SetMessageId(0, kFileDoneMessage));
    EXPECT_EQ(S_OK, object->SetMessageId(1, kEventMessage));
    EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(1));
}

// Divides into 1, 2, 3 and 1,000 pieces, each of its own length, then combines 2 and 3 inputs:
// every name and length reached the object (each piece is the source's audio at its place, in
// the file of its name), the window got a message per piece, the progress came back finished.
TEST_P(OtherApartment, DividesAndCombinesWithListsOfOneToAThousandNames) {
    const Bytes audio = PatternAudio(8000 * kMonoBlock * 4, 5);
    const std::string source = File("source.wav");
    WriteFile(source, CanonicalWave(kMono, audio));
    RunClient([&](IClipwerk* object) {
        ClientWindow window;
        ASSERT_NE(nullptr, window.get());
        Attach(object, window);
        for (const size_t count : {1u, 2u, 3u, 1000u}) {
            SCOPED_TRACE(std::to_string(count) + " names");
            std::vector<std::string> outputs;
            std::vector<ULONG> lengths;
            for (size_t i = 0; i < count; ++i) {
                outputs.push_back(File("n" + std::to_string(count) + "_" + std::to_string(i)));
                lengths.push_back(static_cast<ULONG>(i % 3 + 1));  // 1 to 3 ms, 8 to 24 frames
            }
            Names in({source});
            Names names(outputs);
            ASSERT_EQ(S_OK, object->InitMultiDivideWave(in[0], names.size(), names.data(),
                                                        lengths.data()));
            ASSERT_EQ(S_OK, object->DoMultiDivide());
            EXPECT_EQ(FilesDone(count), window.Receive(count));
            EXPECT_EQ(S_FALSE, WaitForJob(object));
            size_t from = 0;
            for (size_t i = 0; i < count; ++i) {
                const size_t to = i + 1 == count
                                      ? audio.size()
                                      : from + lengths[i] * kMonoFramesPerMs * kMonoBlock;
                ASSERT_EQ(CanonicalWave(kMono, Slice(audio, from, to)), ReadFile(outputs[i]))
                    << "piece " << i;
                from = to;
            }
        }
        // The three pieces of the 3-name divide: 8, 16 frames and the rest.
        const std::vector<std::string> pieces = {File("n3_0"), File("n3_1"), File("n3_2")};
        for (const long count : {2L, 3L}) {
            SCOPED_TRACE(std::to_string(count) + " inputs");
            Names inputs(std::vector<std::string>(pieces.begin(), pieces.begin() + count));
            const std::string joined = File("joined" + std::to_string(count) + ".wav");
            Names out({joined});
            ASSERT_EQ(S_OK, object->InitMultiCombineWave(inputs.data(), count, out[0]));
            ASSERT_EQ(S_OK, object->DoMultiCombine());
            EXPECT_EQ(S_FALSE, WaitForJob(object));
            const size_t end = count == 3 ? audio.size() : 3 * kMonoFramesPerMs * kMonoBlock;
            EXPECT_EQ(CanonicalWave(kMono, Slice(audio, 0, end)), ReadFile(joined));
        }
        EXPECT_TRUE(window.Waiting().empty()) << "a combine that succeeds posts nothing";
    });
}

// The settings and both getters: each value set through the proxy comes back through it, the
// progress of an idle object is 100 with S_FALSE, a stop asked before the start stops the job,
// null lists get the answer that the object gives in its own apartment, and IDispatch crosses.
TEST_P(OtherApartment, SettingsGettersStopAndDispatchCross) {
    const Bytes audio = PatternAudio(8000 * kMonoBlock, 6);
    const std::string source = File("source.wav");
    WriteFile(source, CanonicalWave(kMono, audio));
    Names in({source});
    Names outputs({File("q1.wav"), File("q2.wav")});
    ULONG lengths[] = {500, 0};
    // What the object answers a null list in its own apartment, the reference for the proxy's.
    const HRESULT nullNames = own_->InitMultiDivideWave(in[0], 2, nullptr, lengths);
    const HRESULT nullLengths = own_->InitMultiDivideWave(in[0], 2, outputs.data(), nullptr);
    const HRESULT nullInputs = own_->InitMultiCombineWave(nullptr, 2, outputs[0]);
    EXPECT_TRUE(FAILED(nullNames) && FAILED(nullLengths) && FAILED(nullInputs));

    RunClient([&](IClipwerk* object) {
        USHORT percent = 0xBEEF;
        EXPECT_EQ(S_FALSE, object->GetCurrentProgress(&percent));
        EXPECT_EQ(100, percent);
        for (const ULONG floor : {0ul, 1ul, 50ul, 4000000000ul}) {
            EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(floor));
            ULONG read = 0xDEADBEEF;
            EXPECT_EQ(S_OK, object->GetAutoStopRemainSize(&read));
            EXPECT_EQ(floor, read);
        }

        ClientWindow window;
        ASSERT_NE(nullptr, window.get());
        Attach(object, window);
        EXPECT_EQ(S_OK, object->StopProcess()) << "idle";
        ASSERT_EQ(S_OK, object->InitMultiDivideWave(in[0], 2, outputs.data(), lengths));
        EXPECT_EQ(S_OK, object->StopProcess());
        ASSERT_EQ(S_OK, object->DoMultiDivide());
        EXPECT_EQ(std::vector<Posted>({{kEventMessage, kStopped, 1}}), window.Receive(1));
        EXPECT_EQ(S_FALSE, WaitForJob(object));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(Wide(File("q2.wav")).c_str()));

        EXPECT_EQ(nullNames, object->InitMultiDivideWave(in[0], 2, nullptr, lengths));
        EXPECT_EQ(nullLengths, object->InitMultiDivideWave(in[0], 2, outputs.data(), nullptr));
        EXPECT_EQ(nullInputs, object->InitMultiCombineWave(nullptr, 2, outputs[0]));

        UINT count = 0;
        EXPECT_EQ(S_OK, object->GetTypeInfoCount(&count));
        EXPECT_EQ(1u, count);
        ITypeInfo* info = nullptr;
        ASSERT_EQ(S_OK, object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
        EXPECT_TRUE(IsEqualGUID(IID_IClipwerk, attributes->guid));
        info->ReleaseTypeAttr(attributes);
        info->Release();
        OLECHAR name[] = L"SetAutoStopDiskRemainSize";
        LPOLESTR names[] = {name};
        DISPID dispid = 0;
        ASSERT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid));
        EXPECT_EQ(12, dispid);
        VARIANT argument;
        ::VariantInit(&argument);
        argument.vt = VT_I4;
        argument.lVal = 77;
        DISPPARAMS params{&argument, nullptr, 1, 0};
        EXPECT_EQ(S_OK, object->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                       &params, nullptr, nullptr, nullptr));
        ULONG floor = 0;
        EXPECT_EQ(S_OK, object->GetAutoStopRemainSize(&floor));
        EXPECT_EQ(77u, floor);
    });
}

// A SAFEARRAY of `vt` (VT_BSTR or VT_I4) in a VARIANT that owns it.
class ArrayArgument {
public:
    ArrayArgument(VARTYPE vt, ULONG count) {
        ::VariantInit(&value_);
        value_.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
        value_.parray = ::SafeArrayCreateVector(vt, 0, count);
    }
    ~ArrayArgument() { ::VariantClear(&value_); }
    ArrayArgument(const ArrayArgument&) = delete;
    ArrayArgument& operator=(const ArrayArgument&) = delete;
    template <typename T>
    T* data() {
        void* elements = nullptr;
        return ::SafeArrayAccessData(value_.parray, &elements) == S_OK ? static_cast<T*>(elements)
                                                                       : nullptr;
    }
    void done() { ::SafeArrayUnaccessData(value_.parray); }
    const VARIANT& get() const { return value_; }

private:
    VARIANT value_;
};

// The frame-exact interface, asked of the proxy: its properties come back, a divide in exact
// frames gives the pieces asked, a stop asked before the start stops it.
TEST_P(OtherApartment, TheFramesInterfaceCrossesToo) {
    const Bytes audio = PatternAudio(8000 * kMonoBlock, 7);
    const std::string source = File("source.wav");
    WriteFile(source, CanonicalWave(kMono, audio));
    RunClient([&](IClipwerk* object) {
        IClipwerkFrames* frames = nullptr;
        ASSERT_EQ(S_OK,
                  object->QueryInterface(IID_IClipwerkFrames, reinterpret_cast<void**>(&frames)));
        EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(3));
        ULONG floor = 0;
        EXPECT_EQ(S_OK, frames->get_AutoStopRemainSize(&floor));
        EXPECT_EQ(3u, floor);
        USHORT percent = 0xBEEF;
        EXPECT_EQ(S_FALSE, frames->get_Progress(&percent));
        EXPECT_EQ(100, percent);

        const std::vector<std::string> outputs = {File("f1.wav"), File("f2.wav"), File("f3.wav")};
        const std::vector<LONG> asked = {1, 999, 7000};
        ArrayArgument names(VT_BSTR, 3);
        BSTR* texts = names.data<BSTR>();
        ASSERT_NE(nullptr, texts);
        for (size_t i = 0; i < 3; ++i) {
            texts[i] = ::SysAllocString(Wide(outputs[i]).c_str());
        }
        names.done();
        ArrayArgument lengths(VT_I4, 3);
        LONG* values = lengths.data<LONG>();
        ASSERT_NE(nullptr, values);
        std::copy(asked.begin(), asked.end(), values);
        lengths.done();
        BSTR in = ::SysAllocString(Wide(source).c_str());

        ASSERT_EQ(S_OK, frames->InitDivideFrames(in, names.get(), lengths.get()));
        ASSERT_EQ(S_OK, frames->DoDivide());
        EXPECT_EQ(S_FALSE,
                  WaitForEnd([frames](USHORT* p) { return frames->get_Progress(p); }, &percent));
        size_t from = 0;
        for (size_t i = 0; i < 3; ++i) {
            const size_t to = i == 2 ? audio.size() : from + asked[i] * kMonoBlock;
            EXPECT_EQ(CanonicalWave(kMono, Slice(audio, from, to)), ReadFile(outputs[i])) << i;
            from = to;
        }

        ::DeleteFileW(Wide(outputs[1]).c_str());
        ASSERT_EQ(S_OK, frames->InitDivideFrames(in, names.get(), lengths.get()));
        EXPECT_EQ(S_OK, frames->Stop());
        ASSERT_EQ(S_OK, frames->DoDivide());
        EXPECT_EQ(S_FALSE,
                  WaitForEnd([frames](USHORT* p) { return frames->get_Progress(p); }, &percent));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(Wide(outputs[1]).c_str()))
            << "the stopped divide made its second piece";
        ::SysFreeString(in);
        frames->Release();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Clients, OtherApartment,
    ::testing::Values(ClientCase{"MarshaledToAnMtaThread", Reach::kMarshaledToMta},
                      ClientCase{"MarshaledToASecondStaThread", Reach::kMarshaledToSta},
                      ClientCase{"CreatedOnAnMtaThread", Reach::kCreatedOnMta}),
    [](const ::testing::TestParamInfo<ClientCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
