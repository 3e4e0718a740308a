// The COM identity of the server: the cached class factory, QueryInterface, the module lock
// count that DllCanUnloadNow reads, aggregation, and clean failure when memory is short.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/allocation_seam.h"
#include "server/type_info.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// The type information's own interface, which the object never answers for.
#ifdef _WIN32
const IID& kTypeInfoIid = IID_ITypeInfo;
#else
const IID& kTypeInfoIid = IID_IClipwerkTypeInfo;
#endif

// Stands for an identifier that nobody implements; it serves both as a class and as an interface.
constexpr GUID kUnknownGuid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// Each call hands out a reference of its own that the caller must release. The factory counts
// towards the module while a client holds it, so it has to be released before DllCanUnloadNow is
// expected to give S_OK.
IClassFactory* Factory() {
    void* factory = nullptr;
    EXPECT_EQ(S_OK, DllGetClassObject(CLSID_Clipwerk, IID_IClassFactory, &factory));
    return static_cast<IClassFactory*>(factory);
}

// Kept first: the factory is made once per process, so only the first request can fail.
TEST(ServerModule, FactoryCreationFailsCleanlyWhenMemoryIsShort) {
    // The armed failure hits the next request only: the Factory() call further down succeeds
    // without disarming anything.
    server::allocation_seam::Arm(1);
    void* factory = &factory;
    EXPECT_EQ(E_OUTOFMEMORY, DllGetClassObject(CLSID_Clipwerk, IID_IClassFactory, &factory));
    EXPECT_EQ(nullptr, factory);
    // A failed creation must leave nothing counted, or the module could never be unloaded.
    EXPECT_EQ(S_OK, DllCanUnloadNow());
    // A second try succeeds, so the failure was not remembered in place of the factory.
    IClassFactory* made = Factory();
    ASSERT_NE(nullptr, made);
    made->Release();
}

TEST(ServerModule, InstanceCreationFailsCleanlyWhenMemoryIsShort) {
    // The factory is fetched before arming, so that the failure strikes the creation of the object
    // and not that of the factory.
    IClassFactory* factory = Factory();
    server::allocation_seam::Arm(1);
    void* object = &object;
    EXPECT_EQ(E_OUTOFMEMORY, factory->CreateInstance(nullptr, IID_IClipwerk, &object));
    EXPECT_EQ(nullptr, object);
    factory->Release();
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// Also made once per process, on the first dispatch request.
TEST(ServerModule, TypeInformationFailsCleanlyWhenMemoryIsShortAndHoldsTheModule) {
    IClipwerk* object = nullptr;
    ASSERT_EQ(S_OK, ClipwerkCreateObject(&object));
    server::allocation_seam::Arm(1);
    server::ServedTypeInfo* info = nullptr;
    EXPECT_EQ(E_OUTOFMEMORY, object->GetTypeInfo(0, 0, &info));
    EXPECT_EQ(nullptr, info);
    // The retry builds the type information that the armed request could not, and the request
    // after it must return the very same pointer.
    ASSERT_EQ(S_OK, object->GetTypeInfo(0, 0, &info));
    server::ServedTypeInfo* again = nullptr;
    ASSERT_EQ(S_OK, object->GetTypeInfo(0, 0, &again));
    EXPECT_EQ(info, again) << "cached";
    again->Release();
    // From here on info is the only reference left, so the next answer depends on the type
    // information alone.
    object->Release();
#ifndef _WIN32
    // The library's own type information runs the library's code; the system's does not.
    EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "a client holds the type information";
#endif
    info->Release();
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST(ServerModule, ClassObjectRequestsAreCheckedAndTheFactoryIsMadeOnce) {
    // out is pointed at itself again before the refused requests, because a null left by an
    // earlier call would otherwise pass as one written by the next.
    void* out = &out;
    EXPECT_EQ(E_POINTER, DllGetClassObject(CLSID_Clipwerk, IID_IClassFactory, nullptr));
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(kUnknownGuid, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    out = &out;
#ifdef _WIN32
    // On Windows IClipwerk's IID names the class of the library's own proxy and stub, whose
    // class object makes proxies, not objects.
    EXPECT_EQ(E_NOINTERFACE, DllGetClassObject(IID_IClipwerk, IID_IClassFactory, &out));
#else
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(IID_IClipwerk, IID_IClassFactory, &out));
#endif
    EXPECT_EQ(nullptr, out);
    out = &out;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              DllGetClassObject(IID_IClipwerkFrames, IID_IClassFactory, &out));
    out = &out;
    // The class is known here but its class object is a factory, so asking that factory for the
    // object's interface gives E_NOINTERFACE and not an unavailable class.
    EXPECT_EQ(E_NOINTERFACE, DllGetClassObject(CLSID_Clipwerk, IID_IClipwerk, &out));
    EXPECT_EQ(nullptr, out);

    IClassFactory* first = Factory();
    IClassFactory* second = Factory();
    EXPECT_EQ(first, second);
    void* unknown = nullptr;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_Clipwerk, IID_IUnknown, &unknown));
    // COM identity: IUnknown asked from the class object is the same pointer as the cached
    // factory.
    EXPECT_EQ(static_cast<IUnknown*>(first), unknown);
    static_cast<IUnknown*>(unknown)->Release();
    first->Release();
    second->Release();
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST(ServerModule, CreateInstanceChecksItsArguments) {
    IClassFactory* factory = Factory();
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IClipwerk, nullptr));
    void* out = &out;
    // The object is not a factory, so this fails only after the class has been accepted. The
    // unload check at the end shows that the refused attempt left no object behind.
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    factory->Release();
    EXPECT_EQ(E_POINTER, ClipwerkCreateObject(nullptr));
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST(ServerIdentity, AnswersItsThreeInterfacesWithOnePointerAndRefusesTheRest) {
    ObjectRef object;
    // The three interfaces form a single chain of inheritance, so one pointer can answer for them
    // all, and the IUnknown among them is the object's identity.
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_IClipwerk}) {
        void* answered = nullptr;
        ASSERT_EQ(S_OK, object->QueryInterface(*iid, &answered));
        EXPECT_EQ(static_cast<IUnknown*>(object.get()), answered);
        static_cast<IUnknown*>(answered)->Release();
    }
    for (const IID* iid : {&IID_IClassFactory, &kTypeInfoIid, &IID_NULL, &kUnknownGuid}) {
        void* answered = &answered;
        EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(*iid, &answered));
        EXPECT_EQ(nullptr, answered);
    }
    EXPECT_EQ(E_POINTER, object->QueryInterface(IID_IUnknown, nullptr));
}

TEST(ServerModule, CanUnloadOnlyWhenNoObjectLockOrFactoryLives) {
    EXPECT_EQ(S_OK, DllCanUnloadNow());
    IClassFactory* factory = Factory();
    EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "a client holds the factory";
    void* object = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IClipwerk, &object));
    // The module is now held three ways: factory, object and server lock. They are dropped one at
    // a time, and S_OK may return only after the last.
    EXPECT_EQ(S_OK, factory->LockServer(1));
    factory->Release();
    EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "an object and a server lock";
    static_cast<IClipwerk*>(object)->Release();
    EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "the server lock";
    // The earlier reference was given up, so a new one is needed to undo the lock. The lock
    // belongs to the server and not to the reference that took it.
    factory = Factory();
    EXPECT_EQ(S_OK, factory->LockServer(0));
    factory->Release();
    EXPECT_EQ(S_OK, DllCanUnloadNow());

    IClipwerk* plain = nullptr;
    ASSERT_EQ(S_OK, ClipwerkCreateObject(&plain));
    EXPECT_EQ(S_FALSE, DllCanUnloadNow());
    // A new object starts with one reference, so AddRef gives 2 and the two releases give 1 and 0.
    EXPECT_EQ(2u, plain->AddRef());
    EXPECT_EQ(1u, plain->Release());
    EXPECT_EQ(0u, plain->Release());
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// A server unlock without its lock is refused: it takes nothing from the objects' share of the
// count, so the module stays while an object lives, and a later lock and unlock still pair.
TEST(ServerModule, AnUnlockWithoutItsLockIsRefusedAndKeepsTheModuleForTheObject) {
    IClassFactory* factory = Factory();
    void* object = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IClipwerk, &object));
    factory->Release();
    factory = Factory();
    // Two tries, so that the second shows the first refusal changed nothing.
    for (int unlock = 1; unlock <= 2; ++unlock) {
        EXPECT_EQ(E_UNEXPECTED, factory->LockServer(0)) << unlock;
        EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "an object lives, unlock " << unlock;
    }
    factory->Release();

    factory = Factory();
    // Two locks need two unlocks: after the first the module is still held, after the second it is
    // free, and the third below is refused with E_UNEXPECTED.
    EXPECT_EQ(S_OK, factory->LockServer(1));
    EXPECT_EQ(S_OK, factory->LockServer(1));
    factory->Release();
    static_cast<IClipwerk*>(object)->Release();
    factory = Factory();
    EXPECT_EQ(S_OK, factory->LockServer(0));
    factory->Release();
    EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "one server lock is left";
    factory = Factory();
    EXPECT_EQ(S_OK, factory->LockServer(0));
    EXPECT_EQ(E_UNEXPECTED, factory->LockServer(0));
    factory->Release();
    EXPECT_EQ(S_OK, DllCanUnloadNow());

    // The count is back at zero, not below it: one object holds the module again.
    IClipwerk* plain = nullptr;
    ASSERT_EQ(S_OK, ClipwerkCreateObject(&plain));
    EXPECT_EQ(S_FALSE, DllCanUnloadNow());
    plain->Release();
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST(ServerModule, AnObjectWhoseJobRunsStaysUntilTheJobEnds) {
    TempDir dir;
    LogCapture log(dir);
    const PcmFormat format = PcmFormat::Stereo44k();
    const std::string source = dir.File("source.wav");
    WriteFile(source, CanonicalWave(format, PatternAudio(format.avgBytesPerSec * 4)));
    IClipwerk* object = nullptr;
    ASSERT_EQ(S_OK, ClipwerkCreateObject(&object));
    object->SetAutoStopDiskRemainSize(0);
    BstrArray names({dir.File("a.wav"), dir.File("b.wav")});
    // The first piece takes 1000 ms of the four seconds and the second, marked 0, takes the rest.
    ULONG lengths[] = {1000, 0};
    Bstr name(source);
    ASSERT_EQ(S_OK, object->InitMultiDivideWave(name.get(), 2, names.data(), lengths));
    ASSERT_EQ(S_OK, object->DoMultiDivide());
    object->Release();  // the worker's reference keeps the object and the module
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With the object released there is no progress to query, so the module's own count is polled
    // to see the job end. The 60 second limit turns a hang into a failed check.
    while (DllCanUnloadNow() != S_OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(S_OK, DllCanUnloadNow());
    // The last piece can be read, so the job was carried through and not dropped when the client
    // let go.
    EXPECT_TRUE(ReadIndependently(dir.File("b.wav")).ok);
}

// An outer object that aggregates Clipwerk: it answers IUnknown itself and hands IClipwerk
// and IDispatch to the inner object.
class Outer final : public IUnknown {
public:
    // COM allows only IUnknown to be requested along with an outer object. On success inner_ holds
    // the inner object's own unknown, and Outer owns that reference.
    HRESULT Aggregate(IClassFactory* factory, REFIID riid) {
        return factory->CreateInstance(this, riid, reinterpret_cast<void**>(&inner_));
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualGUID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (IsEqualGUID(riid, IID_IClipwerk) || IsEqualGUID(riid, IID_IDispatch)) {
            // The inner object counts this reference on the outer one, so the caller's later
            // Release arrives at Outer::Release.
            return inner_->QueryInterface(riid, ppv);
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        // inner_ is cleared before the release so that calls coming back while the inner object
        // goes away cannot release it twice: the count may go 0, 1, 0 again, but the second time
        // finds null. Null also covers an aggregation that failed. Outer does not delete itself,
        // since the tests keep it on the stack.
        if (left == 0 && inner_ != nullptr) {
            IUnknown* inner = inner_;
            inner_ = nullptr;
            inner->Release();
        }
        return left;
    }
    IUnknown* inner() const { return inner_; }
    ULONG references() const { return references_; }

private:
    // The first reference belongs to the test that creates the object.
    std::atomic<ULONG> references_{1};
    IUnknown* inner_ = nullptr;
};

TEST(ServerAggregation, OnlyIUnknownMayBeAskedForWithAnOuterObject) {
    IClassFactory* factory = Factory();
    Outer outer;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, outer.Aggregate(factory, IID_IClipwerk));
    EXPECT_EQ(nullptr, outer.inner());
    factory->Release();
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST(ServerAggregation, TheInnerObjectDelegatesToTheOuterAndLivesAsLongAsIt) {
    IClassFactory* factory = Factory();
    Outer outer;
    ASSERT_EQ(S_OK, outer.Aggregate(factory, IID_IUnknown));
    factory->Release();
    ASSERT_NE(nullptr, outer.inner());
    EXPECT_NE(static_cast<IUnknown*>(&outer), outer.inner());

    void* answered = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IClipwerk, &answered));
    auto* clipwerk = static_cast<IClipwerk*>(answered);
    // One reference from the start and one for the IClipwerk just handed out.
    EXPECT_EQ(2u, outer.references()) << "the inner object's AddRef goes to the outer";
    void* identity = nullptr;
    // Identity must hold from both sides: asking the inner object's IClipwerk for IUnknown has to
    // lead back to the outer object.
    ASSERT_EQ(S_OK, clipwerk->QueryInterface(IID_IUnknown, &identity));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    static_cast<IUnknown*>(identity)->Release();
    void* refused = &refused;
    EXPECT_EQ(E_NOINTERFACE, clipwerk->QueryInterface(kTypeInfoIid, &refused));
    EXPECT_EQ(nullptr, refused);
    void* innerUnknown = nullptr;
    ASSERT_EQ(S_OK, outer.inner()->QueryInterface(IID_IUnknown, &innerUnknown));
    EXPECT_EQ(outer.inner(), innerUnknown) << "the inner unknown answers for itself";
    // innerUnknown is the same pointer, so this returns the reference the query just took and
    // leaves the one that Outer owns.
    outer.inner()->Release();

    // 7 differs from the starting value of 50, so reading it back proves that the aggregated
    // object keeps its own state.
    EXPECT_EQ(S_OK, clipwerk->SetAutoStopDiskRemainSize(7));
    ULONG floor = 0;
    EXPECT_EQ(S_OK, clipwerk->GetAutoStopRemainSize(&floor));
    EXPECT_EQ(7u, floor);
    clipwerk->Release();
    EXPECT_EQ(1u, outer.references());
    EXPECT_EQ(S_FALSE, DllCanUnloadNow());
    // The count falls from 1 to 0, which releases the inner object and with it the last hold on
    // the module.
    outer.Release();
    EXPECT_EQ(nullptr, outer.inner());
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

}  // namespace
}  // namespace clipwerk::test
