#include "server/clipwerk_object.h"

#include <new>

#include "server/allocation_seam.h"
#include "server/dispatch_invoke.h"
#include "server/dispatch_names.h"
#include "server/error_info.h"
#include "server/module.h"
#include "server/module_lock.h"

namespace clipwerk::server {

ClipwerkObject::ClipwerkObject(IUnknown* outer)
    : inner_(this),
      errorSupport_(this),
      controlling_(outer != nullptr ? outer : &inner_),
      aggregated_(outer != nullptr),
      eventContainer_(controlling_, &eventConnections_),
      eventConnections_(controlling_, &eventContainer_),
      classInfo_(controlling_) {
    LockModule();
    // Without its window the object raises no events; its jobs run the same.
    if (relay_.Open(this)) {
        SetJobObserver(this);
    }
}

// Balances the constructor's LockModule, also for an object that Make discards.
ClipwerkObject::~ClipwerkObject() { UnlockModule(); }

// The partly made object is deleted when the component's own allocations failed.
HRESULT ClipwerkObject::Make(IUnknown* outer, ClipwerkObject** object) {
    *object = nullptr;
    auto* made = allocation_seam::Hit() ? nullptr : new (std::nothrow) ClipwerkObject(outer);
    // Constructed() is asked only of a non-null object, and deleting null does nothing, so one
    // branch serves both failures.
    if (made == nullptr || !made->Constructed()) {
        delete made;
        return E_OUTOFMEMORY;
    }
    // The first reference must go on inner_ directly. With an outer object, made->AddRef() would
    // count on that object and leave this one at 0.
    made->inner_.AddRef();
    *object = made;
    return S_OK;
}

HRESULT ClipwerkObject::Create(ClipwerkObject** object) { return Make(nullptr, object); }

HRESULT ClipwerkObject::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // An aggregating caller must receive the inner unknown, since any other interface sends its
    // Release to the outer object and leaves the caller no means of freeing this one.
    if (pUnkOuter != nullptr && !IsEqualGUID(riid, IID_IUnknown)) {
        return CLASS_E_NOAGGREGATION;
    }
    ClipwerkObject* object = nullptr;
    const HRESULT made = Make(pUnkOuter, &object);
    if (FAILED(made)) {
        return made;
    }
    // On success the count goes from 1 to 2 here and back to 1 at the Release, leaving the
    // caller's reference. For an unsupported riid it goes from 1 to 0, so the same Release deletes
    // the object and the caller gets E_NOINTERFACE with a null *ppv.
    const HRESULT answered = object->inner_.QueryInterface(riid, ppv);
    object->inner_.Release();
    return answered;
}

// An interface pointer is counted through its own AddRef, so that IClipwerk and IDispatch,
// aggregated, count on the outer object that their Release will reach.
HRESULT ClipwerkObject::Inner::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    if (owner_->aggregated_ && IsEqualGUID(riid, IID_IUnknown)) {
        *ppvObject = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClipwerk) ||
        IsEqualGUID(riid, IID_IDispatch)) {
        IClipwerk* answer = owner_;
        *ppvObject = answer;
        answer->AddRef();
        return S_OK;
    }
    if (IsEqualGUID(riid, IID_IClipwerkFrames)) {
        IClipwerkFrames* answer = owner_;
        *ppvObject = answer;
        answer->AddRef();
        return S_OK;
    }
    if (IsEqualGUID(riid, IID_ISupportErrorInfo)) {
        ISupportErrorInfo* answer = &owner_->errorSupport_;
        *ppvObject = answer;
        answer->AddRef();
        return S_OK;
    }
    if (IsEqualGUID(riid, IID_IConnectionPointContainer)) {
        IConnectionPointContainer* answer = &owner_->eventContainer_;
        *ppvObject = answer;
        answer->AddRef();
        return S_OK;
    }
    if (IsEqualGUID(riid, IID_IProvideClassInfo) || IsEqualGUID(riid, IID_IProvideClassInfo2)) {
        IProvideClassInfo2* answer = &owner_->classInfo_;
        *ppvObject = answer;
        answer->AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

// Delegating keeps COM identity: asking for IUnknown here gives the same pointer as asking through
// IClipwerk.
HRESULT ClipwerkObject::ErrorSupport::QueryInterface(REFIID riid, void** ppvObject) {
    return owner_->controlling_->QueryInterface(riid, ppvObject);
}

ULONG ClipwerkObject::ErrorSupport::AddRef() { return owner_->controlling_->AddRef(); }

ULONG ClipwerkObject::ErrorSupport::Release() { return owner_->controlling_->Release(); }

HRESULT ClipwerkObject::ErrorSupport::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualGUID(riid, IID_IClipwerk) || IsEqualGUID(riid, IID_IClipwerkFrames) ? S_OK
                                                                                      : S_FALSE;
}

ULONG ClipwerkObject::Inner::AddRef() { return ++references_; }

ULONG ClipwerkObject::Inner::Release() {
    // The new count is kept in a local because deleting owner_ also destroys this Inner and
    // references_. The atomic decrement lets just one of several concurrent callers see 0.
    const ULONG left = --references_;
    if (left == 0) {
        delete owner_;
    }
    return left;
}

// Through IClipwerk every IUnknown call goes to the controlling unknown; the worker thread's
// AddRef and Release therefore keep an outer object alive too.
HRESULT ClipwerkObject::QueryInterface(REFIID riid, void** ppvObject) {
    return controlling_->QueryInterface(riid, ppvObject);
}

ULONG ClipwerkObject::AddRef() { return controlling_->AddRef(); }

// May delete this object before returning, so nothing here may touch a member after the call.
ULONG ClipwerkObject::Release() { return controlling_->Release(); }

HRESULT ClipwerkObject::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo == nullptr) {
        return E_POINTER;
    }
    *pctinfo = 1;
    return S_OK;
}

HRESULT DescribeInterface(REFIID iid, UINT iTInfo, ServedTypeInfo** ppTInfo) {
    if (ppTInfo == nullptr) {
        return E_POINTER;
    }
    *ppTInfo = nullptr;
    if (iTInfo != 0) {
        return DISP_E_BADINDEX;
    }
    return GetTypeInfo(iid, ppTInfo);
}

HRESULT ClipwerkObject::GetIDsOfNames(REFIID riid, OLECHAR** rgszNames, UINT cNames, LCID,
                                      DISPID* rgDispId) {
    // IDispatch reserves riid, which must be IID_NULL. The locale is ignored, so names resolve
    // alike for every LCID.
    if (!IsEqualGUID(riid, IID_NULL)) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    return FindIDsOfNames(rgszNames, cNames, rgDispId);
}

HRESULT ClipwerkObject::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                               DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                               UINT* puArgErr) {
    if (!IsEqualGUID(riid, IID_NULL)) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    DispatchTargets targets{};
#define CLIPWERK_TARGET(name) targets.p##name = this;
    CLIPWERK_DISPATCHED_INTERFACES(CLIPWERK_TARGET)
#undef CLIPWERK_TARGET
    return InvokeMethod(targets, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                        puArgErr);
}

// The methods of IClipwerk: the component's, each leaving an error object when it fails.
#define CLIPWERK_FORWARD_METHOD(name, params, args, types) \
    HRESULT ClipwerkObject::name params {                  \
        BeginCall();                                       \
        return EndCall(CClipwerk::name args);              \
    }
CLIPWERK_ICLIPWERK_METHODS(CLIPWERK_FORWARD_METHOD)
#undef CLIPWERK_FORWARD_METHOD

}  // namespace clipwerk::server

extern "C" HRESULT ClipwerkCreateObject(IClipwerk** ppClipwerk) {
    if (ppClipwerk == nullptr) {
        return E_POINTER;
    }
    *ppClipwerk = nullptr;
    clipwerk::server::ClipwerkObject* object = nullptr;
    const HRESULT made = clipwerk::server::ClipwerkObject::Create(&object);
    if (SUCCEEDED(made)) {
        *ppClipwerk = static_cast<IClipwerk*>(object);
    }
    return made;
}
