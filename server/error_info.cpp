#include "server/error_info.h"

#include <string>

#include "component/failure_record.h"
#include "host/log_relay.h"
#include "platform/narrow.h"

namespace clipwerk::server {

BSTR Allocate(const std::string& text) {
    const std::u16string wide = platform::ToWide(text);
    // The length is passed in UTF-16 units, not bytes, so the text needs no terminator and may
    // hold a NUL. The cast relies on OLECHAR being 16 bits wide. The caller owns the BSTR.
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                             static_cast<UINT>(wide.size()));
}

namespace {

// The system's own error object (on Windows it runs none of the library's code, so a client may
// hold it after the library is unloaded).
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

}  // namespace

void BeginCall() {
    host::BeginDiagnostics();
    component::ClearCallFailure();
}

// The call's recorded failure in its plain sentence, else the sentence of its refusal, else its
// first log line.
std::string CallDiagnostic() {
    ClipwerkFailure failure{};
    try {
        if (component::PeekCallFailure(&failure)) {
            return component::DescribeFailure(failure);
        }
        std::string refusal;
        if (component::PeekCallRefusal(&refusal)) {
            return refusal;
        }
    } catch (const std::bad_alloc&) {
        // The log line below says it too.
    }
    return host::FirstDiagnostic();
}

HRESULT EndCall(HRESULT result) {
    const std::string cause = CallDiagnostic();
    IErrorInfo* info = FAILED(result) && !cause.empty() ? MakeErrorInfo(cause) : nullptr;
    // Also called with null: a success, or a failure without a diagnostic, must not leave an
    // earlier call's error object to be taken for its own.
    SetErrorInfo(0, info);
    if (info != nullptr) {
        // SetErrorInfo took its own reference, so the object stays alive on the thread.
        info->Release();
    }
    return result;
}

}  // namespace clipwerk::server
