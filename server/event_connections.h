// The object as an event source: its one connection point for the events interface with the
// sinks advised on it, the container that finds it, and IProvideClassInfo2, which names the
// events interface. Each is part of the object: its IUnknown calls go to the controlling
// unknown, except the connection point's QueryInterface, which answers for the point itself.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "clipwerk/clipwerk.h"
#include "server/type_info.h"

namespace clipwerk::server {

class EventConnections final : public IConnectionPoint {
public:
    EventConnections(IUnknown* controlling, IConnectionPointContainer* container)
        : controlling_(controlling), container_(container) {}
    EventConnections(const EventConnections&) = delete;
    EventConnections& operator=(const EventConnections&) = delete;
    ~EventConnections();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return controlling_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return controlling_->Release(); }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override;
    HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    // The sink answers for the events interface, or at least for IDispatch.
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override;

    // Calls the event `dispid` on every sink advised when it starts; a sink's failure is its own.
    void Fire(DISPID dispid, DISPPARAMS* params);

private:
    IUnknown* controlling_;
    IConnectionPointContainer* container_;
    std::mutex lock_;  // the sinks, which a sink may change while it is called
    std::vector<std::pair<DWORD, IDispatch*>> sinks_;
    DWORD nextCookie_ = 1;
};

class EventContainer final : public IConnectionPointContainer {
public:
    EventContainer(IUnknown* controlling, IConnectionPoint* point)
        : controlling_(controlling), point_(point) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        return controlling_->QueryInterface(riid, ppvObject);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return controlling_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return controlling_->Release(); }

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

private:
    IUnknown* controlling_;
    IConnectionPoint* point_;
};

class ClassInfoProvider final : public IProvideClassInfo2 {
public:
    explicit ClassInfoProvider(IUnknown* controlling) : controlling_(controlling) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        return controlling_->QueryInterface(riid, ppvObject);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return controlling_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return controlling_->Release(); }

    // The coclass's type information, from the type library (see LoadClassTypeInfo).
    HRESULT STDMETHODCALLTYPE GetClassInfo(ServedTypeInfo** ppTI) override;
    // GUIDKIND_DEFAULT_SOURCE_DISP_IID: the events interface.
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD dwGuidKind, GUID* pGUID) override;

private:
    IUnknown* controlling_;
};

}  // namespace clipwerk::server
