#include "server/error_info.h"

#include <atomic>
#include <new>
#include <string>

#include "component/failure_record.h"
#include "host/log_relay.h"
#include "platform/narrow.h"

namespace clipwerk::server {

BSTR Allocate(const std::string& text) {
    const std::u16string wide = platform::ToWide(text);
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                             static_cast<UINT>(wide.size()));
}

namespace {

#ifdef _WIN32
// The system's own error object: it runs none of the library's code, so a client may hold it
// after the library is unloaded.
IErrorInfo* MakeErrorInfo(const std::string& description) {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(::CreateErrorInfo(&create))) {
        return nullptr;
    }
    BSTR source = Allocate(kErrorSource);
    BSTR text = Allocate(description);
    IErrorInfo* info = nullptr;
    if (source != nullptr && text != nullptr && SUCCEEDED(create->SetGUID(IID_IClipwerk)) &&
        SUCCEEDED(create->SetSource(source)) && SUCCEEDED(create->SetDescription(text))) {
        create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    }
    SysFreeString(source);
    SysFreeString(text);
    create->Release();
    return info;
}
#else
// The library's own error object. The Linux library is never unmapped (see its link options),
// so an error object that outlives every other object of the library is harmless.
class ErrorInfo final : public IErrorInfo {
public:
    explicit ErrorInfo(std::string description) : description_(std::move(description)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr) {
            return E_POINTER;
        }
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IErrorInfo)) {
            *ppvObject = static_cast<IErrorInfo*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
        if (pGUID == nullptr) {
            return E_POINTER;
        }
        *pGUID = IID_IClipwerk;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) override {
        return Give(kErrorSource, pBstrSource);
    }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) override {
        return Give(description_, pBstrDescription);
    }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) override {
        return Give("", pBstrHelpFile);
    }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override {
        if (pdwHelpContext == nullptr) {
            return E_POINTER;
        }
        *pdwHelpContext = 0;
        return S_OK;
    }

private:
    ~ErrorInfo() = default;
    static HRESULT Give(const std::string& text, BSTR* out) {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = Allocate(text);
        return *out == nullptr ? E_OUTOFMEMORY : S_OK;
    }

    std::string description_;
    std::atomic<ULONG> references_{1};
};

IErrorInfo* MakeErrorInfo(const std::string& description) {
    return new (std::nothrow) ErrorInfo(description);
}
#endif

}  // namespace

void BeginCall() {
    host::BeginDiagnostics();
    component::ClearCallFailure();
}

// The call's recorded failure in its plain sentence, else its first log line.
std::string CallDiagnostic() {
    ClipwerkFailure failure{};
    if (component::PeekCallFailure(&failure)) {
        try {
            return component::DescribeFailure(failure);
        } catch (const std::bad_alloc&) {
            // The log line below says it too.
        }
    }
    return host::FirstDiagnostic();
}

HRESULT EndCall(HRESULT result) {
    const std::string cause = CallDiagnostic();
    IErrorInfo* info = FAILED(result) && !cause.empty() ? MakeErrorInfo(cause) : nullptr;
    SetErrorInfo(0, info);
    if (info != nullptr) {
        info->Release();
    }
    return result;
}

}  // namespace clipwerk::server
