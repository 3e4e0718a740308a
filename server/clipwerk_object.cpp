#include "server/clipwerk_object.h"

#include <new>

#include "server/module_lock.h"

namespace clipwerk::server {

ClipwerkObject::ClipwerkObject() { LockModule(); }

ClipwerkObject::~ClipwerkObject() { UnlockModule(); }

HRESULT ClipwerkObject::Create(ClipwerkObject** object) {
    auto* made = new (std::nothrow) ClipwerkObject();
    if (made == nullptr || !made->Constructed()) {
        delete made;
        return E_OUTOFMEMORY;
    }
    made->AddRef();
    *object = made;
    return S_OK;
}

HRESULT ClipwerkObject::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch) ||
        IsEqualGUID(riid, IID_IClipwerk)) {
        *ppvObject = static_cast<IClipwerk*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG ClipwerkObject::AddRef() { return ++references_; }

ULONG ClipwerkObject::Release() {
    const ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT ClipwerkObject::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo == nullptr) {
        return E_POINTER;
    }
    *pctinfo = 0;
    return S_OK;
}

HRESULT ClipwerkObject::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo != nullptr) {
        *ppTInfo = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT ClipwerkObject::GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT ClipwerkObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                               UINT*) {
    return E_NOTIMPL;
}

}  // namespace clipwerk::server

extern "C" HRESULT ClipwerkCreateObject(IClipwerk** ppClipwerk) {
    if (ppClipwerk == nullptr) {
        return E_POINTER;
    }
    *ppClipwerk = nullptr;
    clipwerk::server::ClipwerkObject* object = nullptr;
    const HRESULT made = clipwerk::server::ClipwerkObject::Create(&object);
    if (SUCCEEDED(made)) {
        *ppClipwerk = object;
    }
    return made;
}
