// The object as an event source: a sink advised on the connection point that the container finds
// hears every moment of a divide and of a combine, in order, on the object's own thread (only
// while that thread delivers its messages, never on the worker); a stop and a failure with the
// library's sentence; Unadvise ends them. A script's handler, a function or an object with a
// method per event, is called at the same moments while Wait delivers them, and a preparation
// made in the finish event is taken. Built for both systems.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/volume.h"
#include "tests/support/test_env.h"
#include "tests/support/variants.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

// Declared only, never defined: it is used inside decltype to deduce the type that GetTypeInfo
// hands out. The override in DispatchBase thus matches the platform's own IDispatch header
// whatever that type is called there.
template <typename Info>
Info* HandedOut(HRESULT (STDMETHODCALLTYPE IDispatch::*)(UINT, LCID, Info**));
using TypeInfoOf = std::remove_pointer_t<decltype(HandedOut(&IDispatch::GetTypeInfo))>;

// Each unit is cut to one char, so plain ASCII comes through whole and wider characters lose their
// upper bits. A null pointer, which is how an empty BSTR may arrive, gives an empty string.
std::string Narrow(const OLECHAR* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

// The library's own list of events is expanded into one comparison per event, so names and ids
// cannot drift from it. An id outside the list comes back as a question mark and its number, for
// example "?42", and so fails a comparison visibly instead of being dropped.
std::string EventName(DISPID dispid) {
#define CLIPWERK_EVENT_CASE(name, id) \
    if (dispid == (id)) {             \
        return #name;                 \
    }
    CLIPWERK_EVENTS(CLIPWERK_EVENT_CASE)
#undef CLIPWERK_EVENT_CASE
    return "?" + std::to_string(dispid);
}

// An argument as text: numbers as they are, strings in brackets.
std::string Text(const VARIANT& arg) {
    if (arg.vt == VT_I4) {
        return std::to_string(arg.lVal);
    }
    // The brackets keep an empty string visible as "[]" and mark where a sentence with spaces of
    // its own begins.
    if (arg.vt == VT_BSTR) {
        return "[" + Narrow(arg.bstrVal) + "]";
    }
    // An unexpected type is written as its number, so that a VT_BOOL reads "vt11" and cannot pass
    // for a number or a string.
    return "vt" + std::to_string(arg.vt);
}

// What a handler heard: "FileDone 1", "Failed 2 2 [sentence]", each on the thread noted.
struct Heard {
    std::vector<std::string> events;
    // Sticky: one call on a wrong thread leaves it true, whatever thread later calls come on.
    bool offThread = false;
    // Taken when the Heard is built, so it must be built on the thread that owns the object and
    // waits for it.
    std::thread::id home = std::this_thread::get_id();

    void Note(const std::string& line) {
        events.push_back(line);
        offThread = offThread || std::this_thread::get_id() != home;
    }
};

// The parts of IDispatch that a sink or a handler does not use.
template <typename Interface>
class DispatchBase : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Counts only and never deletes, so a reference the library keeps too long shows as a number a
    // test can compare. The handler must still outlive its connection, because the count does not
    // keep it alive.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, TypeInfoOf** info) override {
        *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // Starts at 0 and not at the usual 1: the test's own hold is not counted, and the value is
    // just what others hold.
    std::atomic<ULONG> references{0};  // on the stack: the test owns it
};

// A sink of the events interface, as a C++ client writes one.
class Sink final : public DispatchBase<IDispatch> {
public:
    // With answersEvents false the sink admits to IUnknown and IDispatch alone, as a client does
    // that has no knowledge of the events interface.
    explicit Sink(Heard* heard, bool answersEvents = true)
        : heard_(heard), answersEvents_(answersEvents) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch) ||
            (answersEvents_ && IsEqualGUID(riid, DIID__IClipwerkEvents))) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT*, EXCEPINFO*, UINT*) override {
        std::string line = EventName(dispid);
        // COM passes arguments last first, so the walk runs from the end of rgvarg to restore the
        // written order: for a failure with three arguments it reads rgvarg[2], then [1], then
        // [0]. The counter is unsigned and stops at 0, with i - 1 as the index, so it never wraps
        // and an event without arguments skips the loop.
        for (UINT i = params->cArgs; i > 0; --i) {
            line += " " + Text(params->rgvarg[i - 1]);
        }
        EXPECT_EQ(DISPATCH_METHOD, flags);
        heard_->Note(line);
        // Called after the line is noted and while the event is still being raised, so a callback
        // that calls back into the object does so from within the event.
        if (onEvent) {
            onEvent(line);
        }
        return S_OK;
    }
    std::function<void(const std::string&)> onEvent;

private:
    // Borrowed: the Heard must outlive the sink.
    Heard* heard_;
    bool answersEvents_;
};

// A script's function: called at DISPID_VALUE with the event's name first.
class FunctionHandler final : public DispatchBase<IDispatch> {
public:
    explicit FunctionHandler(Heard* heard) : heard_(heard) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params,
                                     VARIANT*, EXCEPINFO*, UINT*) override {
        // A function has no methods to tell apart, so the default member is called and the event
        // is known from the first argument.
        EXPECT_EQ(DISPID_VALUE, dispid);
        std::string line;
        for (UINT i = params->cArgs; i > 0; --i) {
            const VARIANT& arg = params->rgvarg[i - 1];
            // The first argument is the one with i equal to cArgs. As a string it is written bare,
            // so "FileDone" and 1 give "FileDone 1", the same line a Sink notes. Later strings
            // keep their brackets, and a first argument of another type gets a leading space that
            // no expected line has.
            line += i == params->cArgs && arg.vt == VT_BSTR ? Narrow(arg.bstrVal) : " " + Text(arg);
        }
        heard_->Note(line);
        return S_OK;
    }

private:
    Heard* heard_;
};

// A VBScript class instance: its methods found through IDispatchEx without regard to case,
// GetIDsOfNames refused as VBScript refuses it. It has no Stopped method.
class MethodsHandler final : public DispatchBase<IDispatchEx> {
public:
    explicit MethodsHandler(Heard* heard) : heard_(heard) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch) ||
            IsEqualGUID(riid, CLIPWERK_IID_IDISPATCHEX)) {
            *ppv = static_cast<IDispatchEx*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetDispID(BSTR name, DWORD flags, DISPID* id) override {
        // The order matters: a position here plus 1000 is the id handed out, and Invoke turns the
        // id back through a list in the same order.
        static const char* const kMethods[] = {"filedone", "finished", "failed"};
        std::string lower;
        for (const char c : Narrow(name)) {
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        for (DISPID i = 0; i < 3; ++i) {
            // A name is found only when the caller asks for a search without regard to case;
            // without that flag even an exact name is unknown. "FileDone" is lowered to "filedone"
            // and gets 1000, "Failed" gets 1002.
            if ((flags & fdexNameCaseInsensitive) != 0 && lower == kMethods[i]) {
                *id = 1000 + i;
                return S_OK;
            }
        }
        *id = DISPID_UNKNOWN;
        // "Stopped" ends here, which lets a handler leave out an event it does not care for.
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params,
                                     VARIANT*, EXCEPINFO*, UINT*) override {
        static const char* const kNames[] = {"filedone", "finished", "failed"};
        // Only ids from GetDispID, 1000 to 1002, have a name; another one is noted as "?" and
        // never indexes past the list.
        std::string line = dispid >= 1000 && dispid < 1003 ? kNames[dispid - 1000] : "?";
        for (UINT i = params->cArgs; i > 0; --i) {
            line += " " + Text(params->rgvarg[i - 1]);
        }
        heard_->Note(line);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InvokeEx(DISPID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                       IServiceProvider*) override {
        // Notes nothing, so this handler hears its events through Invoke alone.
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteMemberByName(BSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMemberProperties(DISPID, DWORD, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMemberName(DISPID, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNextDispID(DWORD, DISPID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNameSpaceParent(IUnknown**) override { return E_NOTIMPL; }

private:
    Heard* heard_;
};

// The error_code overload reports failure by false and not by an exception. False also means that
// the folder was already there.
bool MakeFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::create_directory(path, error);
}
// Removes a folder only when it is empty, and answers false when there was nothing to remove.
bool RemoveFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::remove(path, error);
}

// The caller owns the reference returned and must release it. Interface must be the type that iid
// names, since the pointer passes through void* unchecked. A refusal is recorded as a failed
// expectation but does not end the test.
template <typename Interface>
Interface* Query(IUnknown* object, REFIID iid) {
    void* found = nullptr;
    EXPECT_EQ(S_OK, object->QueryInterface(iid, &found));
    return static_cast<Interface*>(found);
}

// The connection point of the events, found as a client finds it.
IConnectionPoint* EventPoint(IClipwerk* object) {
    auto* container = Query<IConnectionPointContainer>(object, IID_IConnectionPointContainer);
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(S_OK, container->FindConnectionPoint(DIID__IClipwerkEvents, &point));
    // The point holds a reference of its own, so the container can go; the caller releases the
    // point.
    container->Release();
    return point;
}

// A test folder with a source of 3 seconds of mono audio, one second a chunk.
struct Scene {
    // The order of the members matters: source is built from dir, and frames is asked of object,
    // so each must stand after the one it uses.
    TempDir dir;
    PcmFormat format = PcmFormat::Mono(8000);
    std::string source = dir.File("source.wav");
    ObjectRef object;
    IClipwerkFrames* frames = Query<IClipwerkFrames>(object.get(), IID_IClipwerkFrames);

    // Mono at 8000 frames a second with two bytes a frame makes 16000 bytes a second, so three
    // seconds are 48000 bytes or 24000 frames.
    Scene() { WriteFile(source, CanonicalWave(format, PatternAudio(3 * 16000))); }
    ~Scene() { frames->Release(); }

    // Each output is 1000 milliseconds long, which is 8000 frames. The strings and arrays live
    // only until the return, so they are gone before the job is started.
    HRESULT PrepareDivide(const std::vector<std::string>& outputs) {
        Bstr in(source);
        BstrArray names(outputs);
        std::vector<ULONG> lengths(outputs.size(), 1000);
        return object->InitMultiDivideWave(in.get(), names.size(), names.data(), lengths.data());
    }
    HRESULT PrepareCombine() {
        // The same source twice: the result is 2 times 24000, or 48000 frames.
        BstrArray names({source, source});
        Bstr out(dir.File("combined.wav"));
        return object->InitMultiCombineWave(names.data(), names.size(), out.get());
    }
    // Delivers events until the job has ended.
    bool Wait(LONG timeoutMs = 60000) {
        // Starts false, so a call that fails without an answer counts as a job that has not ended.
        VARIANT_BOOL ended = VARIANT_FALSE;
        EXPECT_EQ(S_OK, frames->Wait(timeoutMs, &ended));
        return ended == VARIANT_TRUE;
    }
    std::vector<std::string> Pieces() const {
        return {dir.File("a.wav"), dir.File("b.wav"), dir.File("c.wav")};
    }
};

// Holds a sink on the object for one scope. Declare it after the Scene, so that it is destroyed
// first and the object is still there for Unadvise.
struct Advised {
    // Stands before the sink, which takes its address and must not outlive it.
    Heard heard;
    Sink sink{&heard};
    IConnectionPoint* point;
    DWORD cookie = 0;

    explicit Advised(IClipwerk* object) : point(EventPoint(object)) {
        EXPECT_EQ(S_OK, point->Advise(&sink, &cookie));
        EXPECT_NE(0u, cookie);
    }
    ~Advised() {
        // Runs before the members are destroyed, so the object has let go of the sink while the
        // sink still exists.
        point->Unadvise(cookie);
        point->Release();
    }
};

TEST(EventSource, TheObjectAnswersAsAnEventSourceAndNamesItsEvents) {
    ObjectRef object;
    auto* info = Query<IProvideClassInfo2>(object.get(), IID_IProvideClassInfo2);
    ASSERT_NE(nullptr, info);
    GUID events{};
    EXPECT_EQ(S_OK, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events));
    EXPECT_TRUE(IsEqualGUID(DIID__IClipwerkEvents, events));
    EXPECT_EQ(E_INVALIDARG, info->GetGUID(7, &events));
#ifndef _WIN32
    // A start value that is not null, so the check below shows that the refused call cleared it.
    TypeInfoOf* classInfo = reinterpret_cast<TypeInfoOf*>(1);
    EXPECT_EQ(E_NOTIMPL, info->GetClassInfo(&classInfo));
    EXPECT_EQ(nullptr, classInfo);
#endif
    info->Release();

    auto* container = Query<IConnectionPointContainer>(object.get(), IID_IConnectionPointContainer);
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &point));
    EXPECT_EQ(nullptr, point);
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
    IConnectionPoint* listed[2] = {};
    ULONG fetched = 0;
    // Two are asked for and one comes: S_FALSE with a count of 1 proves that there is exactly one
    // connection point.
    EXPECT_EQ(S_FALSE, points->Next(2, listed, &fetched));
    ASSERT_EQ(1u, fetched);
    IID iid{};
    EXPECT_EQ(S_OK, listed[0]->GetConnectionInterface(&iid));
    EXPECT_TRUE(IsEqualGUID(DIID__IClipwerkEvents, iid));
    IConnectionPointContainer* back = nullptr;
    EXPECT_EQ(S_OK, listed[0]->GetConnectionPointContainer(&back));
    EXPECT_EQ(container, back);
    // Each pointer handed out carries its own reference, so back is released as well as container,
    // though both are the same pointer.
    back->Release();
    listed[0]->Release();
    points->Release();
    container->Release();
}

TEST(EventSource, AdviseTakesDispatchSinksAndUnadviseOnlyItsCookies) {
    ObjectRef object;
    IConnectionPoint* point = EventPoint(object.get());
    Heard heard;
    Sink events(&heard);
    Sink plain(&heard, /*answersEvents=*/false);
    DWORD first = 0;
    DWORD second = 0;
    ASSERT_EQ(S_OK, point->Advise(&events, &first));
    ASSERT_EQ(S_OK, point->Advise(&plain, &second));
    EXPECT_NE(first, second);
    // One lasting reference for each sink: any further ones taken while asking for interfaces have
    // been given back.
    EXPECT_EQ(2u, events.references + plain.references);

    IEnumConnections* connections = nullptr;
    ASSERT_EQ(S_OK, point->EnumConnections(&connections));
    CONNECTDATA data[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, connections->Next(3, data, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(first, data[0].dwCookie);
    EXPECT_EQ(second, data[1].dwCookie);
    // The enumerator hands out each sink with a reference; without these releases the count of 0
    // at the end could not be reached.
    data[0].pUnk->Release();
    data[1].pUnk->Release();
    connections->Release();

    // Larger than either cookie, so it matches neither connection.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(first + second + 1));
    EXPECT_EQ(S_OK, point->Unadvise(first));
    // A cookie is spent once used.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(first));
    EXPECT_EQ(S_OK, point->Unadvise(second));
    EXPECT_EQ(0u, events.references + plain.references);
    point->Release();
}

// An object that answers no dispatch interface cannot be called, and is refused.
TEST(EventSource, AdviseRefusesASinkWithoutDispatch) {
    ObjectRef object;
    IConnectionPoint* point = EventPoint(object.get());
    // Not zero beforehand, so the check for 0 shows that the refusal wrote it.
    DWORD cookie = 7;
    // The container itself answers IConnectionPointContainer, not IDispatch, for its point.
    IEnumConnections* connections = nullptr;
    ASSERT_EQ(S_OK, point->EnumConnections(&connections));
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(connections, &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(E_POINTER, point->Advise(nullptr, &cookie));
    connections->Release();
    point->Release();
}

// Every moment of a divide, in order, raised on the object's thread while it waits; nothing
// before it delivers its messages.
TEST(EventSource, ASinkHearsEveryPieceOfADivideThenTheEnd) {
    Scene scene;
    Advised advised(scene.object.get());
    ASSERT_EQ(S_OK, scene.PrepareDivide(scene.Pieces()));
    ASSERT_EQ(S_OK, scene.object->DoMultiDivide());
    // The job comes to its end here without this thread delivering its messages, so the events are
    // still to come when the list is checked.
    ASSERT_EQ(S_FALSE, WaitForJob(scene.object.get()));
    EXPECT_TRUE(advised.heard.events.empty()) << "raised before the thread delivered them";
    ASSERT_TRUE(scene.Wait());
    EXPECT_EQ((std::vector<std::string>{"FileDone 1", "FileDone 2", "FileDone 3", "Finished"}),
              advised.heard.events);
    EXPECT_FALSE(advised.heard.offThread);
    for (const std::string& piece : scene.Pieces()) {
        EXPECT_EQ(8000u, ReadIndependently(piece).frames) << piece;
    }
}

TEST(EventSource, ASinkHearsTheEndOfACombine) {
    Scene scene;
    Advised advised(scene.object.get());
    ASSERT_EQ(S_OK, scene.PrepareCombine());
    ASSERT_EQ(S_OK, scene.object->DoMultiCombine());
    ASSERT_TRUE(scene.Wait());
    EXPECT_EQ(std::vector<std::string>{"Finished"}, advised.heard.events);
    EXPECT_EQ(48000u, ReadIndependently(scene.dir.File("combined.wav")).frames);
}

// The stop is met in the copy after the first piece: the piece it met is told, then the end.
TEST(EventSource, ASinkHearsAStopThenTheEnd) {
    Scene scene;
    Advised advised(scene.object.get());
    ASSERT_EQ(S_OK, scene.PrepareDivide(scene.Pieces()));
    // Atomic because the hook may be called from the worker's thread.
    std::atomic<int> queries{0};
    IClipwerk* object = scene.object.get();
    platform::SetVolumeSpaceHook([&](const std::string&, platform::VolumeSpace* space) {
        if (++queries == 2) {
            object->StopProcess();
        }
        // About a million million bytes free, so the job never ends for want of space.
        space->availableToUser = uint64_t{1} << 40;
        return true;
    });
    ASSERT_EQ(S_OK, scene.object->DoMultiDivide());
    const bool ended = scene.Wait();
    // Taken away before the assertion, which would leave the test on failure with a hook still
    // pointing at its local variables.
    platform::SetVolumeSpaceHook(nullptr);
    ASSERT_TRUE(ended);
    const std::vector<std::string>& heard = advised.heard.events;
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ("Finished", heard.back());
    const std::string stopped = heard[heard.size() - 2];
    // The number of the stopped piece follows from the count: with "FileDone 1", "Stopped 2",
    // "Finished" the size is 3, the stop is at index 1 and its piece is 2.
    EXPECT_EQ("Stopped " + std::to_string(heard.size() - 1), stopped);
    // Adding 2 to i, not subtracting from the unsigned size, cannot wrap. Everything before the
    // last two lines must be a finished piece, numbered from 1.
    for (size_t i = 0; i + 2 < heard.size(); ++i) {
        EXPECT_EQ("FileDone " + std::to_string(i + 1), heard[i]);
    }
}

// A piece that cannot be made: the pieces before it, the failure with the window's code, the
// piece's number and the library's sentence naming the file, then the end.
TEST(EventSource, ASinkHearsAFailureInTheLibrarysWords) {
    Scene scene;
    Advised advised(scene.object.get());
    // In a folder of its own, so that removing it spoils the second piece and leaves the first
    // untouched.
    const std::string missing = scene.dir.File("none") + "/b.wav";
    ASSERT_TRUE(MakeFolder(scene.dir.File("none")));
    ASSERT_EQ(S_OK, scene.PrepareDivide({scene.dir.File("a.wav"), missing}));
    // The folder goes after the plan was made.
    ASSERT_TRUE(RemoveFolder(scene.dir.File("none")));
    ASSERT_EQ(S_OK, scene.object->DoMultiDivide());
    ASSERT_TRUE(scene.Wait());
    const std::vector<std::string>& heard = advised.heard.events;
    ASSERT_EQ(3u, heard.size()) << ::testing::PrintToString(heard);
    EXPECT_EQ("FileDone 1", heard[0]);
    // rfind from position 0 can match only at the start, so 0 means that the line begins with this
    // text. The sentence's wording is left open apart from the file name checked next.
    EXPECT_EQ(0u, heard[1].rfind("Failed " + std::to_string(NOTIFY_FILE_ERROR) + " 2 [", 0))
        << heard[1];
    EXPECT_NE(std::string::npos, heard[1].find("b.wav")) << heard[1];
    EXPECT_EQ("Finished", heard[2]);
}

TEST(EventSource, UnadviseEndsTheEvents) {
    Scene scene;
    Heard heard;
    Sink sink(&heard);
    IConnectionPoint* point = EventPoint(scene.object.get());
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(&sink, &cookie));
    ASSERT_EQ(S_OK, scene.PrepareDivide(scene.Pieces()));
    ASSERT_EQ(S_OK, scene.object->DoMultiDivide());
    ASSERT_TRUE(scene.Wait());
    // Three pieces and the end; the second divide must leave this count as it is.
    ASSERT_EQ(4u, heard.events.size());
    ASSERT_EQ(S_OK, point->Unadvise(cookie));
    ASSERT_EQ(S_OK, scene.PrepareDivide(scene.Pieces()));
    ASSERT_EQ(S_OK, scene.object->DoMultiDivide());
    ASSERT_TRUE(scene.Wait());
    EXPECT_EQ(4u, heard.events.size());
    EXPECT_EQ(0u, sink.references);
    point->Release();
}

// Takes no reference: the VARIANT only borrows the handler and must not be cleared. The handler's
// count therefore shows just what the object itself holds.
VARIANT DispatchOf(IDispatch* handler) {
    VARIANT v = V(VT_DISPATCH);
    v.pdispVal = handler;
    return v;
}

TEST(EventHandler, AFunctionIsCalledWithTheEventsNameFirst) {
    Scene scene;
    Heard heard;
    FunctionHandler handler(&heard);
    ASSERT_EQ(S_OK, scene.frames->SetHandler(DispatchOf(&handler)));
    ASSERT_EQ(S_OK, scene.PrepareDivide(scene.Pieces()));
    ASSERT_EQ(S_OK, scene.frames->DoDivide());
    ASSERT_TRUE(scene.Wait());
    EXPECT_EQ((std::vector<std::string>{"FileDone 1", "FileDone 2", "FileDone 3", "Finished"}),
              heard.events);
    EXPECT_FALSE(heard.offThread);
    // Needed before the test ends: the handler is destroyed ahead of the scene, and the object
    // must not still hold it then.
    ASSERT_EQ(S_OK, scene.frames->SetHandler(V(VT_EMPTY)));
    EXPECT_EQ(0u, handler.references);
}

// Found through IDispatchEx without regard to case; an event without a method is skipped.
TEST(EventHandler, AnObjectHasEachEventsMethodCalled) {
    Scene scene;
    Heard heard;
    MethodsHandler handler(&heard);
    ASSERT_EQ(S_OK, scene.frames->SetHandler(DispatchOf(&handler)));
    const std::string missing = scene.dir.File("none") + "/b.wav";
    ASSERT_TRUE(MakeFolder(scene.dir.File("none")));
    ASSERT_EQ(S_OK, scene.PrepareDivide({scene.dir.File("a.wav"), missing}));
    ASSERT_TRUE(RemoveFolder(scene.dir.File("none")));
    ASSERT_EQ(S_OK, scene.frames->DoDivide());
    ASSERT_TRUE(scene.Wait());
    ASSERT_EQ(3u, heard.events.size()) << ::testing::PrintToString(heard.events);
    EXPECT_EQ("filedone 1", heard.events[0]);
    // The first 2 is the failure's code, the second the number of the piece.
    EXPECT_EQ(0u, heard.events[1].rfind("failed 2 2 [", 0)) << heard.events[1];
    EXPECT_EQ("finished", heard.events[2]);
    // An object variant with no object in it takes the handler away, as VT_EMPTY does.
    VARIANT none = V(VT_DISPATCH);
    ASSERT_EQ(S_OK, scene.frames->SetHandler(none));
    EXPECT_EQ(0u, handler.references);
}

TEST(EventHandler, SetHandlerRefusesWhatIsNoObject) {
    Scene scene;
    Heard heard;
    FunctionHandler handler(&heard);
    ASSERT_EQ(S_OK, scene.frames->SetHandler(DispatchOf(&handler)));
    // A number, a null string and a double: none of them holds an object, and each refusal must
    // leave the handler already set in place.
    for (const VARIANT& refused : {I4(1), Str(nullptr), R8(2.0)}) {
        EXPECT_EQ(DISP_E_TYPEMISMATCH, scene.frames->SetHandler(refused));
    }
    EXPECT_EQ(1u, handler.references) << "a refused handler replaced the one set";
    ASSERT_EQ(S_OK, scene.frames->SetHandler(V(VT_NULL)));
    EXPECT_EQ(0u, handler.references);
}

// With no job, or once its end was raised, Wait returns at once; through IDispatch its answer is
// a VT_BOOL.
TEST(EventHandler, WaitAnswersTrueOnceTheJobsEndWasRaised) {
    Scene scene;
    // No job was ever started, so even a timeout of 0 gets a true answer.
    EXPECT_TRUE(scene.Wait(0));
    DISPID wait = 0;
    Bstr name(std::string("Wait"));
    OLECHAR* names[] = {name.get()};
    // The id is looked up by name, as a script does it, and then used for the call.
    ASSERT_EQ(S_OK, scene.frames->GetIDsOfNames(IID_NULL, names, 1, 0, &wait));
    VARIANT timeout = I4(0);
    // One positional argument and no named ones.
    DISPPARAMS params{&timeout, nullptr, 1, 0};
    VARIANT result = V(VT_EMPTY);
    ASSERT_EQ(S_OK, scene.frames->Invoke(wait, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                         nullptr, nullptr));
    EXPECT_EQ(VT_BOOL, result.vt);
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);
    VARIANT_BOOL ended = VARIANT_TRUE;
    EXPECT_EQ(E_POINTER, scene.frames->Wait(0, nullptr));
    ASSERT_EQ(S_OK, scene.PrepareCombine());
    ASSERT_EQ(S_OK, scene.frames->Wait(0, &ended));
    EXPECT_EQ(VARIANT_TRUE, ended) << "a prepared job is no running one";
}

// The next job, prepared and started in the finish event of the one before, twenty times in
// twenty: the end is raised only once a preparation may begin.
TEST(EventHandler, TheNextJobIsPreparedInTheFinishEvent) {
    Scene scene;
    Advised advised(scene.object.get());
    // Counts finish events, not jobs still to prepare: the first job is started outside the
    // callback and the other nineteen within it.
    int left = 20;
    std::vector<HRESULT> prepared;
    advised.sink.onEvent = [&](const std::string& line) {
        // The count goes down only for "Finished", because the second test is not reached for
        // another event. At the twentieth it becomes 0 and no further job is started, which ends
        // the chain.
        if (line != "Finished" || --left == 0) {
            return;
        }
        prepared.push_back(scene.PrepareCombine());
        prepared.push_back(scene.object->DoMultiCombine());
    };
    ASSERT_EQ(S_OK, scene.PrepareCombine());
    ASSERT_EQ(S_OK, scene.object->DoMultiCombine());
    // One call covers all twenty jobs: each finish event starts the next job before it returns, so
    // the wait goes on until an end that starts nothing.
    ASSERT_TRUE(scene.Wait());
    EXPECT_EQ(0, left);
    // Nineteen rounds of one preparation and one start make 38 results.
    EXPECT_EQ(std::vector<HRESULT>(38, S_OK), prepared);
    // A combine raises its end and nothing else, so twenty jobs give twenty events.
    EXPECT_EQ(20u, advised.heard.events.size());
}

}  // namespace
}  // namespace clipwerk::test
