// A COM client of the registered ClipwerkLib.dll on a single-threaded apartment: the class found
// by its program identifier and created by CoCreateInstance, the jobs driven through the virtual
// table and through IDispatch by name, the file-done messages received by the client's own
// GetMessageW loop on a message-only window, the outcome polled with GetCurrentProgress. Every
// case registers the DLL with regsvr32 first and unregisters it at its end.
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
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
constexpr WPARAM kFileError = 2;
constexpr WPARAM kStopped = 6;
constexpr UINT_PTR kDeadlineTimer = 1;

struct Posted {
    UINT message;
    WPARAM code;
    LPARAM number;
    bool operator==(const Posted&) const = default;
};

void PrintTo(const Posted& posted, std::ostream* out) {
    *out << "{" << posted.message << ", " << posted.code << ", " << posted.number << "}";
}

std::vector<Posted> FilesDone(LPARAM count) {
    std::vector<Posted> out;
    for (LPARAM number = 1; number <= count; ++number) {
        out.push_back({kFileDoneMessage, kFileDone, number});
    }
    return out;
}

// A name as a BSTR, freed when it goes.
class Name {
public:
    explicit Name(const std::string& utf8) : text_(::SysAllocString(Wide(utf8).c_str())) {}
    ~Name() { ::SysFreeString(text_); }
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;
    BSTR get() const { return text_; }

private:
    BSTR text_;
};

// BSTR arrays as the preparations take them: a pointer to the first of the caller's names.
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
    long size() const { return static_cast<long>(texts_.size()); }

private:
    std::vector<BSTR> texts_;
};

class StaClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::optional<DWORD>(0), Register(BuiltDllPath()));
        ASSERT_EQ(S_OK, ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        initialized_ = true;
        WNDCLASSEXW type{};
        type.cbSize = sizeof(type);
        type.lpfnWndProc = ::DefWindowProcW;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = L"ClipwerkComClient";
        ::RegisterClassExW(&type);
        window_ = ::CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, type.hInstance, nullptr);
        ASSERT_NE(nullptr, window_) << ::GetLastError();
    }
    void TearDown() override {
        if (window_ != nullptr) {
            ::DestroyWindow(window_);
        }
        if (initialized_) {
            ::CoUninitialize();
        }
        EXPECT_EQ(std::optional<DWORD>(0), Unregister(BuiltDllPath()));
    }

    // A new object, found by its program identifier, its messages set to go to the window.
    IClipwerk* Create() {
        CLSID clsid{};
        EXPECT_EQ(S_OK, ::CLSIDFromProgID(L"ClipwerkLib.Clipwerk", &clsid));
        EXPECT_TRUE(IsEqualGUID(CLSID_Clipwerk, clsid));
        IClipwerk* object = nullptr;
        EXPECT_EQ(S_OK, ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IClipwerk,
                                           reinterpret_cast<void**>(&object)));
        return object;
    }
    void Attach(IClipwerk* object) {
        // The interface takes the window as the wire form that the IDL declares.
        EXPECT_EQ(S_OK, object->SetClientHwnd(reinterpret_cast<wireHWND>(window_)));
        EXPECT_EQ(S_OK, object->SetMessageSize(2));
        EXPECT_EQ(S_OK, object->SetMessageId(0, kFileDoneMessage));
        EXPECT_EQ(S_OK, object->SetMessageId(1, kEventMessage));
        EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(1));
    }

    // The client's message loop: receives the window's messages until `enough` says so, or
    // fails when a minute has passed.
    std::vector<Posted> Receive(const std::function<bool(const std::vector<Posted>&)>& enough) {
        std::vector<Posted> got;
        ::SetTimer(window_, kDeadlineTimer, 60000, nullptr);
        MSG message{};
        while (!enough(got)) {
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
    std::vector<Posted> ReceiveCount(size_t count) {
        return Receive([count](const std::vector<Posted>& got) { return got.size() >= count; });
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

    std::string File(const std::string& name) const { return folder_ / name; }

    HWND window_ = nullptr;
    Win32TempFolder folder_;

private:
    static void Keep(const MSG& message, std::vector<Posted>* got) {
        if (message.message == kFileDoneMessage || message.message == kEventMessage) {
            got->push_back({message.message, message.wParam, message.lParam});
        } else {
            ::DispatchMessageW(&message);
        }
    }

    bool initialized_ = false;
};

// Polls the progress query, on the client's thread, until the job has ended.
HRESULT WaitForJob(IClipwerk* object) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    USHORT percent = 0;
    HRESULT hr = object->GetCurrentProgress(&percent);
    while (hr == S_OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        hr = object->GetCurrentProgress(&percent);
    }
    EXPECT_EQ(100, percent);
    return hr;
}

const PcmFormat kMono = PcmFormat::Mono(8000);
constexpr size_t kMonoSecond = 16000;

Bytes Slice(const Bytes& audio, size_t from, size_t to) {
    return Bytes(audio.begin() + static_cast<ptrdiff_t>(from),
                 audio.begin() + static_cast<ptrdiff_t>(to));
}

Bytes Joined(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// A divide into three and two combines, one into a new file and one in place, through the
// virtual table; every output compared byte for byte with the canonical file it must be.
TEST_F(StaClient, DividesAndCombinesThroughTheVirtualTable) {
    const Bytes audio = PatternAudio(kMonoSecond * 3, 3);
    WriteFile(File("source.wav"), CanonicalWave(kMono, audio));
    IClipwerk* object = Create();
    ASSERT_NE(nullptr, object);
    Attach(object);

    Name source(File("source.wav"));
    Names pieces({File("p1.wav"), File("p2.wav"), File("p3.wav")});
    ULONG lengths[] = {1000, 1000, 0};
    ASSERT_EQ(S_OK, object->InitMultiDivideWave(source.get(), 3, pieces.data(), lengths));
    ASSERT_EQ(S_OK, object->DoMultiDivide());
    EXPECT_EQ(FilesDone(3), ReceiveCount(3));
    EXPECT_EQ(S_FALSE, WaitForJob(object));
    EXPECT_TRUE(Waiting().empty());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(CanonicalWave(kMono, Slice(audio, i * kMonoSecond, (i + 1) * kMonoSecond)),
                  ReadFile(File("p" + std::to_string(i + 1) + ".wav")))
            << i;
    }
    EXPECT_EQ(CanonicalWave(kMono, audio), ReadFile(File("source.wav")));

    const Bytes first = Slice(audio, 0, kMonoSecond);
    const Bytes second = Slice(audio, kMonoSecond, 2 * kMonoSecond);
    Names inputs({File("p1.wav"), File("p2.wav")});
    Name joined(File("joined.wav"));
    ASSERT_EQ(S_OK, object->InitMultiCombineWave(inputs.data(), 2, joined.get()));
    ASSERT_EQ(S_OK, object->DoMultiCombine());
    EXPECT_EQ(S_FALSE, WaitForJob(object));
    EXPECT_EQ(CanonicalWave(kMono, Joined(first, second)), ReadFile(File("joined.wav")));

    Names extended({File("p1.wav"), File("p3.wav")});
    Name target(File("p1.wav"));
    ASSERT_EQ(S_OK, object->InitMultiCombineWave(extended.data(), 2, target.get()));
    ASSERT_EQ(S_OK, object->DoMultiCombine());
    EXPECT_EQ(S_FALSE, WaitForJob(object));
    EXPECT_EQ(CanonicalWave(kMono, Joined(first, Slice(audio, 2 * kMonoSecond, audio.size()))),
              ReadFile(File("p1.wav")));
    EXPECT_TRUE(Waiting().empty()) << "a combine that succeeds posts nothing";
    EXPECT_EQ(0u, object->Release());
}

// COM unloads the DLL when DllCanUnloadNow agrees: not while an object or a server lock lives,
// not after a server unlock that no lock went before, and at once after the last release.
TEST_F(StaClient, COMUnloadsTheDllOnlyWhenNoObjectOrServerLockLives) {
    const std::wstring dll = BuiltDllPath();
    IClipwerk* object = Create();
    ASSERT_NE(nullptr, object);
    const auto factory = [] {
        IClassFactory* made = nullptr;
        EXPECT_EQ(S_OK, ::CoGetClassObject(CLSID_Clipwerk, CLSCTX_INPROC_SERVER, nullptr,
                                           IID_IClassFactory, reinterpret_cast<void**>(&made)));
        return made;
    };
    IClassFactory* unbalanced = factory();
    ASSERT_NE(nullptr, unbalanced);
    EXPECT_EQ(E_UNEXPECTED, unbalanced->LockServer(FALSE));
    unbalanced->Release();
    ::CoFreeUnusedLibraries();
    ASSERT_NE(nullptr, ::GetModuleHandleW(dll.c_str())) << "an object lives";
    EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(3));
    ULONG floor = 0;
    EXPECT_EQ(S_OK, object->GetAutoStopRemainSize(&floor));
    EXPECT_EQ(3u, floor);

    IClassFactory* locking = factory();
    ASSERT_NE(nullptr, locking);
    EXPECT_EQ(S_OK, locking->LockServer(TRUE));
    locking->Release();
    EXPECT_EQ(0u, object->Release());
    ::CoFreeUnusedLibraries();
    ASSERT_NE(nullptr, ::GetModuleHandleW(dll.c_str())) << "a server lock lives";
    locking = factory();
    ASSERT_NE(nullptr, locking);
    EXPECT_EQ(S_OK, locking->LockServer(FALSE));
    locking->Release();
    ::CoFreeUnusedLibraries();
    EXPECT_EQ(nullptr, ::GetModuleHandleW(dll.c_str())) << "nothing holds the DLL";
}

// A client that lets go of the object while its job runs: the worker holds the object, so COM
// keeps the DLL while the pieces are still being made, and the worker holds the DLL itself until
// it has ended; only then may CoFreeUnusedLibraries unload it. The pieces are whole.
TEST_F(StaClient, ADllWhoseReleasedObjectsWorkerRunsStaysUntilTheWorkerEnds) {
    const std::wstring dll = BuiltDllPath();
    const PcmFormat stereo = PcmFormat::Stereo44k();
    constexpr size_t kPiece = 176400 * 20;
    const Bytes audio = PatternAudio(kPiece * 3, 8);
    WriteFile(File("long.wav"), CanonicalWave(stereo, audio));
    IClipwerk* object = Create();
    ASSERT_NE(nullptr, object);
    Attach(object);
    Name source(File("long.wav"));
    Names pieces({File("l1.wav"), File("l2.wav"), File("l3.wav")});
    ULONG lengths[] = {20000, 20000, 0};
    ASSERT_EQ(S_OK,
              object->InitMultiDivideWave(source.get(), pieces.size(), pieces.data(), lengths));
    ASSERT_EQ(S_OK, object->DoMultiDivide());
    object->Release();  // the client's last reference; the worker holds its own
    // The worker announces its last piece before it lets go of the object and of the DLL: once
    // the DLL is seen unloaded, every announcement is already waiting.
    std::vector<Posted> posted;
    bool unloaded = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!unloaded && std::chrono::steady_clock::now() < deadline) {
        ::CoFreeUnusedLibraries();
        unloaded = ::GetModuleHandleW(dll.c_str()) == nullptr;
        for (const Posted& one : Waiting()) {
            posted.push_back(one);
        }
        if (unloaded) {
            EXPECT_EQ(FilesDone(3), posted) << "unloaded before its worker had ended";
        } else {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_POSTMESSAGE);
        }
    }
    EXPECT_TRUE(unloaded) << "the DLL stays loaded after its worker ended";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(CanonicalWave(stereo, Slice(audio, i * kPiece, (i + 1) * kPiece)),
                  ReadFile(File("l" + std::to_string(i + 1) + ".wav")));
    }
}

// A client on another single-threaded apartment reaches the object through the typelib
// marshaler that the registration names for IClipwerk: settings, a one-piece divide, its outcome
// and a refusal cross the apartments (as HRESULTs and [in] arguments: the interface declares its
// pointers without a direction, so a value written through one stays in the object's
// apartment). The object's own apartment keeps pumping its messages meanwhile.
TEST_F(StaClient, AnotherApartmentCallsThroughTheTypelibMarshaler) {
    const Bytes audio = PatternAudio(kMonoSecond * 2, 6);
    WriteFile(File("m.wav"), CanonicalWave(kMono, audio));
    IClipwerk* object = Create();
    ASSERT_NE(nullptr, object);
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, ::CoMarshalInterThreadInterfaceInStream(IID_IClipwerk, object, &stream));
    std::atomic<bool> done{false};
    struct Seen {
        HRESULT unmarshaled = E_FAIL, set = E_FAIL, prepared = E_FAIL, started = E_FAIL,
                ended = E_FAIL, refused = S_OK;
        bool proxied = false;
    } seen;
    const std::string source = File("m.wav"), piece = File("m1.wav"), missing = File("no.wav");
    std::thread other([&] {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IClipwerk* proxy = nullptr;
        seen.unmarshaled = ::CoGetInterfaceAndReleaseStream(stream, IID_IClipwerk,
                                                            reinterpret_cast<void**>(&proxy));
        if (proxy != nullptr) {
            seen.proxied = proxy != object;
            seen.set = proxy->SetAutoStopDiskRemainSize(5);
            Name in(source);
            Names out({piece});
            ULONG lengths[] = {0};
            seen.prepared = proxy->InitMultiDivideWave(in.get(), 1, out.data(), lengths);
            seen.started = proxy->DoMultiDivide();
            USHORT percent = 0;
            seen.ended = S_OK;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (seen.ended == S_OK && std::chrono::steady_clock::now() < deadline) {
                seen.ended = proxy->GetCurrentProgress(&percent);
            }
            Name absent(missing);
            seen.refused = proxy->InitMultiDivideWave(absent.get(), 1, out.data(), lengths);
            proxy->Release();
        }
        ::CoUninitialize();
        done = true;
    });
    while (!done) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageW(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    other.join();
    EXPECT_EQ(S_OK, seen.unmarshaled);
    EXPECT_TRUE(seen.proxied) << "the other apartment got the object itself, not a proxy";
    EXPECT_EQ(S_OK, seen.set);
    ULONG floor = 0;
    EXPECT_EQ(S_OK, object->GetAutoStopRemainSize(&floor));
    EXPECT_EQ(5u, floor);
    EXPECT_EQ(S_OK, seen.prepared);
    EXPECT_EQ(S_OK, seen.started);
    EXPECT_EQ(S_FALSE, seen.ended);
    EXPECT_EQ(CanonicalWave(kMono, audio), ReadFile(piece));
    EXPECT_EQ(E_FAIL, seen.refused);
    EXPECT_EQ(0u, object->Release());
}

// Refused preparations: a missing source refuses a divide without a message; a missing input
// refuses a combine and tells the client on the event message. No file is made.
// The description of the calling thread's error object, after the object said it supports one.
std::wstring ErrorDescription(IClipwerk* object) {
    ISupportErrorInfo* support = nullptr;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
        return L"<no ISupportErrorInfo>";
    }
    const HRESULT supported = support->InterfaceSupportsErrorInfo(IID_IClipwerk);
    support->Release();
    IErrorInfo* info = nullptr;
    if (supported != S_OK || ::GetErrorInfo(0, &info) != S_OK || info == nullptr) {
        return L"<no error object>";
    }
    BSTR text = nullptr;
    std::wstring description =
        SUCCEEDED(info->GetDescription(&text)) && text != nullptr ? text : L"";
    ::SysFreeString(text);
    info->Release();
    return description;
}

TEST_F(StaClient, APreparationWithAMissingFileIsRefusedWithEFail) {
    WriteFile(File("present.wav"), CanonicalWave(kMono, PatternAudio(kMonoSecond, 4)));
    IClipwerk* object = Create();
    ASSERT_NE(nullptr, object);
    Attach(object);
    Name missing(File("missing.wav"));
    Names pieces({File("p1.wav"), File("p2.wav")});
    ULONG lengths[] = {500, 0};
    EXPECT_EQ(E_FAIL, object->InitMultiDivideWave(missing.get(), 2, pieces.data(), lengths));
    EXPECT_EQ(Wide(File("missing.wav")) + L": cannot open it: no such file (error 2)",
              ErrorDescription(object))
        << "the error object names the file and the cause";
    EXPECT_TRUE(Waiting().empty());
    EXPECT_EQ(S_OK, object->DoMultiDivide()) << "nothing prepared: nothing happens";
    EXPECT_EQ(S_FALSE, WaitForJob(object));

    Names inputs({File("present.wav"), File("missing.wav")});
    Name output(File("joined.wav"));
    EXPECT_EQ(E_FAIL, object->InitMultiCombineWave(inputs.data(), 2, output.get()));
    EXPECT_EQ(std::vector<Posted>({{kEventMessage, kFileError, 0}}), Waiting());
    for (const char* name : {"p1.wav", "p2.wav", "joined.wav"}) {
        EXPECT_FALSE(FileExists(File(name))) << name;
    }
    EXPECT_EQ(0u, object->Release());
}

// The size of a file that another handle may be writing; 0 while it is not there.
uint64_t SizeOrZero(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// A stop asked for while a longer divide runs: wherever the worker meets it, the pieces before
// are complete, the piece being copied is cut short behind a header that matches it, the next
// is left empty and the stop is told with its number; nothing is made after it.
TEST_F(StaClient, AStopDuringALongerDivideEndsItWithTheStoppedMessage) {
    const PcmFormat stereo = PcmFormat::Stereo44k();
    const size_t second = stereo.avgBytesPerSec;
    const Bytes audio = PatternAudio(second * 40, 6);
    WriteFile(File("long.wav"), CanonicalWave(stereo, audio));
    IClipwerk* object = Create();
    ASSERT_NE(nullptr, object);
    Attach(object);
    Name source(File("long.wav"));
    Names pieces({File("s1.wav"), File("s2.wav"), File("s3.wav")});
    ULONG lengths[] = {20000, 10000, 0};
    const size_t bounds[] = {0, second * 20, second * 30, audio.size()};
    ASSERT_EQ(S_OK, object->InitMultiDivideWave(source.get(), 3, pieces.data(), lengths));
    ASSERT_EQ(S_OK, object->DoMultiDivide());
    // The stop is asked for once the first piece's audio is being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (SizeOrZero(File("s1.wav")) <= 44 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    USHORT percent = 0;
    EXPECT_EQ(S_OK, object->GetCurrentProgress(&percent)) << "the job runs";
    EXPECT_EQ(S_OK, object->StopProcess());
    std::vector<Posted> got = Receive([](const std::vector<Posted>& got) {
        return !got.empty() && (got.back().code == kStopped || got.back().number == 3);
    });
    EXPECT_EQ(S_FALSE, WaitForJob(object));
    EXPECT_TRUE(Waiting().empty());
    ASSERT_FALSE(got.empty());

    // Either the stop is told with the number of the piece left empty, or it was met in the
    // copy of the last piece, which then ends the divide without that message.
    const bool told = got.back().code == kStopped;
    const LPARAM done = told ? got.back().number - 1 : 3;
    if (told) {
        EXPECT_EQ(Posted({kEventMessage, kStopped, done + 1}), got.back());
        got.pop_back();
    }
    EXPECT_EQ(FilesDone(done), got);
    for (LPARAM piece = 1; piece <= done; ++piece) {
        const Bytes written = ReadFile(File("s" + std::to_string(piece) + ".wav"));
        const size_t from = bounds[piece - 1];
        const size_t planned = bounds[piece] - from;
        ASSERT_GE(written.size(), 44u) << piece;
        const size_t kept = written.size() - 44;
        EXPECT_EQ(0u, kept % stereo.blockAlign) << piece;
        EXPECT_EQ(CanonicalWave(stereo, Slice(audio, from, from + std::min(kept, planned))),
                  written)
            << piece;
        if (piece < done) {
            EXPECT_EQ(planned, kept) << "a piece before the stop is whole: " << piece;
        } else if (!told) {
            EXPECT_LT(kept, planned) << "the last piece is cut short";
        }
    }
    if (told) {
        // The piece the stop met right after making it is removed: it held nothing.
        EXPECT_FALSE(FileExists(File("s" + std::to_string(done + 1) + ".wav")));
    }
    for (LPARAM piece = done + 2; piece <= 3; ++piece) {
        EXPECT_FALSE(FileExists(File("s" + std::to_string(piece) + ".wav"))) << piece;
    }
    EXPECT_EQ(CanonicalWave(stereo, audio), ReadFile(File("long.wav"))) << "the source stays";
    EXPECT_EQ(0u, object->Release());
}

// IDispatch by name: the names looked up once, the arguments in VARIANTs, last first.
class ByName {
public:
    explicit ByName(IClipwerk* object) {
        EXPECT_EQ(S_OK,
                  object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_)));
    }
    ~ByName() {
        if (dispatch_ != nullptr) {
            dispatch_->Release();
        }
    }
    ByName(const ByName&) = delete;
    ByName& operator=(const ByName&) = delete;

    DISPID Id(const wchar_t* name) const {
        std::wstring copy = name;
        OLECHAR* names[] = {copy.data()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(S_OK, dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
        return id;
    }
    // The method's HRESULT: a failure comes back in the EXCEPINFO.
    HRESULT Call(const wchar_t* name, std::vector<VARIANT> arguments = {}) const {
        std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        EXCEPINFO exception{};
        UINT badArgument = 0;
        const HRESULT hr =
            dispatch_->Invoke(Id(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                              nullptr, &exception, &badArgument);
        if (hr == DISP_E_EXCEPTION) {
            ::SysFreeString(exception.bstrSource);
            ::SysFreeString(exception.bstrDescription);
            ::SysFreeString(exception.bstrHelpFile);
            return exception.scode;
        }
        return hr;
    }
    // GetCurrentProgress by name, until the job has ended.
    HRESULT WaitForJob() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        USHORT percent = 0;
        HRESULT hr = S_OK;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            hr = Call(L"GetCurrentProgress", {Ref(&percent)});
        } while (hr == S_OK && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(100, percent);
        return hr;
    }

    template <typename T>
    static VARIANT Value(VARTYPE type, T value) {
        VARIANT v;
        ::VariantInit(&v);
        v.vt = type;
        if constexpr (sizeof(T) == 2) {
            v.uiVal = static_cast<USHORT>(value);
        } else {
            v.ulVal = static_cast<ULONG>(value);
        }
        return v;
    }
    static VARIANT Ref(USHORT* value) {
        VARIANT v;
        ::VariantInit(&v);
        v.vt = VT_BYREF | VT_UI2;
        v.puiVal = value;
        return v;
    }
    static VARIANT Ref(ULONG* value) {
        VARIANT v;
        ::VariantInit(&v);
        v.vt = VT_BYREF | VT_UI4;
        v.pulVal = value;
        return v;
    }

private:
    IDispatch* dispatch_ = nullptr;
};

// The same client by name: the settings, the starts, the progress and the stop through
// IDispatch; only the preparations, whose arrays are plain pointers, go through the table.
TEST_F(StaClient, DrivesTheJobsByNameThroughIDispatch) {
    const Bytes audio = PatternAudio(kMonoSecond * 2, 8);
    WriteFile(File("source.wav"), CanonicalWave(kMono, audio));
    IClipwerk* object = Create();
    ASSERT_NE(nullptr, object);
    {
        const ByName call(object);
        const struct {
            const wchar_t* name;
            DISPID id;
        } ids[] = {{L"StopProcess", 3},           {L"InitMultiDivideWave", 4},
                   {L"SetClientHwnd", 5},         {L"SetMessageSize", 6},
                   {L"SetMessageId", 7},          {L"GetCurrentProgress", 8},
                   {L"DoMultiDivide", 9},         {L"InitMultiCombineWave", 10},
                   {L"DoMultiCombine", 11},       {L"SetAutoStopDiskRemainSize", 12},
                   {L"getautostopremainsize", 13}};
        for (const auto& entry : ids) {
            EXPECT_EQ(entry.id, call.Id(entry.name));
        }
        const LONG window = static_cast<LONG>(reinterpret_cast<INT_PTR>(window_));
        EXPECT_EQ(S_OK, call.Call(L"SetClientHwnd", {ByName::Value(VT_I4, window)}));
        EXPECT_EQ(S_OK, call.Call(L"SetMessageSize", {ByName::Value(VT_UI2, USHORT{2})}));
        EXPECT_EQ(S_OK, call.Call(L"SetMessageId", {ByName::Value(VT_INT, 0),
                                                    ByName::Value(VT_UINT, kFileDoneMessage)}));
        EXPECT_EQ(S_OK, call.Call(L"SetMessageId", {ByName::Value(VT_INT, 1),
                                                    ByName::Value(VT_UINT, kEventMessage)}));
        EXPECT_EQ(S_OK, call.Call(L"SetAutoStopDiskRemainSize", {ByName::Value(VT_UI4, 1)}));
        ULONG floor = 0;
        EXPECT_EQ(S_OK, call.Call(L"GetAutoStopRemainSize", {ByName::Ref(&floor)}));
        EXPECT_EQ(1u, floor);

        Name source(File("source.wav"));
        Names pieces({File("p1.wav"), File("p2.wav")});
        ULONG lengths[] = {1000, 0};
        ASSERT_EQ(S_OK, object->InitMultiDivideWave(source.get(), 2, pieces.data(), lengths));
        ASSERT_EQ(S_OK, call.Call(L"DoMultiDivide"));
        EXPECT_EQ(FilesDone(2), ReceiveCount(2));
        EXPECT_EQ(S_FALSE, call.WaitForJob());
        EXPECT_EQ(CanonicalWave(kMono, Slice(audio, 0, kMonoSecond)), ReadFile(File("p1.wav")));
        EXPECT_EQ(CanonicalWave(kMono, Slice(audio, kMonoSecond, audio.size())),
                  ReadFile(File("p2.wav")));

        Names inputs({File("p2.wav"), File("p1.wav")});
        Name joined(File("joined.wav"));
        ASSERT_EQ(S_OK, object->InitMultiCombineWave(inputs.data(), 2, joined.get()));
        ASSERT_EQ(S_OK, call.Call(L"DoMultiCombine"));
        EXPECT_EQ(S_FALSE, call.WaitForJob());
        EXPECT_EQ(CanonicalWave(kMono, Joined(Slice(audio, kMonoSecond, audio.size()),
                                              Slice(audio, 0, kMonoSecond))),
                  ReadFile(File("joined.wav")));

        // A stop asked for by name before the next divide starts: its first output is left
        // empty and the stop is told with piece 1.
        Names again({File("q1.wav"), File("q2.wav")});
        ASSERT_EQ(S_OK, object->InitMultiDivideWave(source.get(), 2, again.data(), lengths));
        EXPECT_EQ(S_OK, call.Call(L"StopProcess"));
        ASSERT_EQ(S_OK, call.Call(L"DoMultiDivide"));
        EXPECT_EQ(std::vector<Posted>({{kEventMessage, kStopped, 1}}), ReceiveCount(1));
        EXPECT_EQ(S_FALSE, call.WaitForJob());
        EXPECT_EQ(0u, FileSize(File("q1.wav")));
        EXPECT_FALSE(FileExists(File("q2.wav")));
        EXPECT_TRUE(Waiting().empty());
    }
    EXPECT_EQ(0u, object->Release());
}

}  // namespace
}  // namespace clipwerk::test
