// The creatable object: CClipwerk with its COM identity. IClipwerk and IDispatch resolve to the
// same pointer (the dual interface), and IUnknown is answered by the first of them;
// IClipwerkFrames, the second door to the same job, shares GetIDsOfNames and Invoke; each of the
// two describes itself through its own GetTypeInfo.
// Aggregated, the object hands its IUnknown calls to the outer object and answers IUnknown with its
// own inner unknown, through which the outer object controls its lifetime. Every method of
// IClipwerk leaves an error object on the calling thread when it fails (ISupportErrorInfo).
// The object is the source of the events interface (IConnectionPointContainer,
// IProvideClassInfo2), raised on the thread that created it, and calls a script's handler.
#pragma once

#include <atomic>

#include "component/clipwerk.h"
#include "server/described_dispatch.h"
#include "server/event_connections.h"
#include "server/event_relay.h"
#include "server/script_handler.h"

namespace clipwerk::server {

class ClipwerkObject final : public DescribedDispatch<component::CClipwerk, IID_IClipwerk>,
                             public DescribedDispatch<IClipwerkFrames, IID_IClipwerkFrames>,
                             private component::JobObserver,
                             private EventTarget {
public:
    // A new plain object with one reference, or E_OUTOFMEMORY.
    static HRESULT Create(ClipwerkObject** object);
    // The class factory's instance creator: plain when pUnkOuter is null, else aggregated,
    // which only IID_IUnknown may ask for (CLASS_E_NOAGGREGATION otherwise).
    static HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, OLECHAR** rgszNames, UINT cNames,
                                            LCID lcid, DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // The methods of IClipwerk, as the IDL lists them: each forwards to the component's.
#define CLIPWERK_DECLARE_METHOD(name, params, args, types) \
    HRESULT STDMETHODCALLTYPE name params override;
    CLIPWERK_ICLIPWERK_METHODS(CLIPWERK_DECLARE_METHOD)
    // The methods of IClipwerkFrames: the same job, its lengths in frames.
    CLIPWERK_ICLIPWERKFRAMES_METHODS(CLIPWERK_DECLARE_METHOD)
#undef CLIPWERK_DECLARE_METHOD

private:
    // The jobs' moments, on the worker (JobStarted on the client's thread), relayed to the
    // object's thread, where they are raised as events.
    void JobStarted() override;
    void JobNotified(WPARAM code, LPARAM lParam) override;
    void JobEnded() override;
    bool TryHold() override;
    void LetGo() override;
    void JobNotifiedHere(WPARAM code, LPARAM lParam) override;
    void JobEndedHere() override;
    // The event at `index` of the events' list, to the sinks and then to the script's handler;
    // args are the last first.
    void Raise(size_t index, VARIANT* args, UINT count);
    static bool JobsEnded(void* object);

    // ISupportErrorInfo of the object, its IUnknown calls those of the controlling unknown.
    class ErrorSupport final : public ISupportErrorInfo {
    public:
        explicit ErrorSupport(ClipwerkObject* owner) : owner_(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

    private:
        ClipwerkObject* owner_;
    };

    // The non-delegating unknown: it owns the reference count.
    class Inner final : public IUnknown {
    public:
        explicit Inner(ClipwerkObject* owner) : owner_(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;

    private:
        ClipwerkObject* owner_;
        std::atomic<ULONG> references_{0};
        friend class ClipwerkObject;
    };

    explicit ClipwerkObject(IUnknown* outer);
    ~ClipwerkObject() override;
    static HRESULT Make(IUnknown* outer, ClipwerkObject** object);

    Inner inner_;
    ErrorSupport errorSupport_;
    IUnknown* controlling_;  // the outer object, or inner_ when not aggregated
    bool aggregated_;
    EventContainer eventContainer_;
    EventConnections eventConnections_;
    ClassInfoProvider classInfo_;
    ScriptHandler scriptHandler_;
    // Jobs started, and ends raised, on the object's thread: Wait returns once they are equal.
    unsigned long jobsStarted_ = 0;
    unsigned long endsRaised_ = 0;
    EventRelay relay_;  // last: it goes first, so that nothing is delivered to a part gone
};

}  // namespace clipwerk::server
