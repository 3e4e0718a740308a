#include "server/event_connections.h"

#include <new>

#include "server/com_enumerator.h"

namespace clipwerk::server {

namespace {

struct ConnectionTraits {
    static const IID& Iid() { return IID_IEnumConnections; }
    static IUnknown* Unknown(const CONNECTDATA& item) { return item.pUnk; }
};
using ConnectionEnumerator = Enumerator<IEnumConnections, CONNECTDATA, ConnectionTraits>;

struct PointTraits {
    static const IID& Iid() { return IID_IEnumConnectionPoints; }
    static IUnknown* Unknown(IConnectionPoint* item) { return item; }
};
using PointEnumerator = Enumerator<IEnumConnectionPoints, IConnectionPoint*, PointTraits>;

// The sink's dispatch interface for the events, or null.
IDispatch* SinkOf(IUnknown* sink) {
    void* found = nullptr;
    if (FAILED(sink->QueryInterface(CLIPWERK_EVENTS_IID, &found)) || found == nullptr) {
        found = nullptr;
        if (FAILED(sink->QueryInterface(IID_IDispatch, &found))) {
            found = nullptr;
        }
    }
    return static_cast<IDispatch*>(found);
}

}  // namespace

EventConnections::~EventConnections() {
    for (const auto& [cookie, sink] : sinks_) {
        sink->Release();
    }
}

HRESULT EventConnections::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IConnectionPoint)) {
        *ppvObject = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

HRESULT EventConnections::GetConnectionInterface(IID* pIID) {
    if (pIID == nullptr) {
        return E_POINTER;
    }
    *pIID = CLIPWERK_EVENTS_IID;
    return S_OK;
}

HRESULT EventConnections::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (ppCPC == nullptr) {
        return E_POINTER;
    }
    *ppCPC = container_;
    container_->AddRef();
    return S_OK;
}

HRESULT EventConnections::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (pdwCookie == nullptr) {
        return E_POINTER;
    }
    *pdwCookie = 0;
    if (pUnkSink == nullptr) {
        return E_POINTER;
    }
    IDispatch* sink = SinkOf(pUnkSink);
    if (sink == nullptr) {
        return CONNECT_E_CANNOTCONNECT;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (nextCookie_ == 0) {
        sink->Release();
        return CONNECT_E_ADVISELIMIT;  // every cookie was handed out once
    }
    try {
        sinks_.emplace_back(nextCookie_, sink);
    } catch (const std::bad_alloc&) {
        sink->Release();
        return E_OUTOFMEMORY;
    }
    *pdwCookie = nextCookie_++;
    return S_OK;
}

HRESULT EventConnections::Unadvise(DWORD dwCookie) {
    IDispatch* sink = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->first == dwCookie) {
                sink = it->second;
                sinks_.erase(it);
                break;
            }
        }
    }
    if (sink == nullptr) {
        return CONNECT_E_NOCONNECTION;
    }
    sink->Release();  // outside the lock: the sink's end may call back
    return S_OK;
}

HRESULT EventConnections::EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum == nullptr) {
        return E_POINTER;
    }
    *ppEnum = nullptr;
    try {
        std::vector<CONNECTDATA> items;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (const auto& [cookie, sink] : sinks_) {
                items.push_back(CONNECTDATA{sink, cookie});
            }
            *ppEnum = ConnectionEnumerator::Make(items);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}

void EventConnections::Fire(DISPID dispid, DISPPARAMS* params) {
    std::vector<IDispatch*> called;
    try {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [cookie, sink] : sinks_) {
            called.push_back(sink);
            sink->AddRef();
        }
    } catch (const std::bad_alloc&) {
        // The sinks taken so far are called; the rest miss this event.
    }
    for (IDispatch* sink : called) {
        EXCEPINFO exception{};
        UINT argError = 0;
        sink->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, params, nullptr, &exception, &argError);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        sink->Release();
    }
}

HRESULT EventContainer::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (ppEnum == nullptr) {
        return E_POINTER;
    }
    try {
        *ppEnum = PointEnumerator::Make({point_});
    } catch (const std::bad_alloc&) {
        *ppEnum = nullptr;
    }
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT EventContainer::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (ppCP == nullptr) {
        return E_POINTER;
    }
    *ppCP = nullptr;
    if (!IsEqualGUID(riid, CLIPWERK_EVENTS_IID)) {
        return CONNECT_E_NOCONNECTION;
    }
    *ppCP = point_;
    point_->AddRef();
    return S_OK;
}

HRESULT ClassInfoProvider::GetClassInfo(ServedTypeInfo** ppTI) {
    if (ppTI == nullptr) {
        return E_POINTER;
    }
    *ppTI = nullptr;
    return LoadClassTypeInfo(ppTI);
}

HRESULT ClassInfoProvider::GetGUID(DWORD dwGuidKind, GUID* pGUID) {
    if (pGUID == nullptr) {
        return E_POINTER;
    }
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *pGUID = GUID{};
        return E_INVALIDARG;
    }
    *pGUID = CLIPWERK_EVENTS_IID;
    return S_OK;
}

}  // namespace clipwerk::server
