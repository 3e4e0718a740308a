// The calling thread's error object, as COM keeps it per thread.
#include "clipwerk/error_info.h"

namespace {

// Released when the thread ends, so that a thread's last error object is not lost as a leak.
struct Slot {
    IErrorInfo* info = nullptr;
    ~Slot() {
        if (info != nullptr) {
            info->Release();
        }
    }
};

thread_local Slot t_slot;

}  // namespace

extern "C" {

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0) {
        return E_INVALIDARG;
    }
    if (perrinfo != nullptr) {
        perrinfo->AddRef();
    }
    IErrorInfo* previous = t_slot.info;
    t_slot.info = perrinfo;
    if (previous != nullptr) {
        previous->Release();
    }
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
    if (pperrinfo == nullptr) {
        return E_POINTER;
    }
    *pperrinfo = nullptr;
    if (dwReserved != 0) {
        return E_INVALIDARG;
    }
    *pperrinfo = t_slot.info;
    t_slot.info = nullptr;
    return *pperrinfo == nullptr ? S_FALSE : S_OK;
}

}  // extern "C"
