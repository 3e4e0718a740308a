#include "server/script_handler.h"

#include <algorithm>
#include <iterator>

#include "server/variant_unwrap.h"

namespace clipwerk::server {

namespace {

#define CLIPWERK_EVENT_NAME(name, dispid) OLESTR(#name),
const OLECHAR* const kEventNames[] = {CLIPWERK_EVENTS(CLIPWERK_EVENT_NAME)};
#undef CLIPWERK_EVENT_NAME

// The DISPID of the method `name`, or DISPID_UNKNOWN.
DISPID FindMethod(IDispatch* handler, IDispatchEx* extended, const OLECHAR* name) {
    BSTR text = SysAllocString(name);
    if (text == nullptr) {
        return DISPID_UNKNOWN;
    }
    DISPID found = DISPID_UNKNOWN;
    if (extended == nullptr || FAILED(extended->GetDispID(text, fdexNameCaseInsensitive, &found))) {
        OLECHAR* names[] = {text};
        if (FAILED(handler->GetIDsOfNames(IID_NULL, names, 1, 0, &found))) {
            found = DISPID_UNKNOWN;
        }
    }
    SysFreeString(text);
    return found;
}

void Invoke(IDispatch* handler, DISPID dispid, VARIANT* args, UINT count) {
    DISPPARAMS params{args, nullptr, count, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT argError = 0;
    handler->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &argError);
    VariantClear(&result);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

}  // namespace

HRESULT ScriptHandler::Set(const VARIANT& handler) {
    const VARIANT& value = Unwrap(handler);
    IUnknown* given = nullptr;
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
        given = value.punkVal;
    } else if (value.vt == (VT_BYREF | VT_DISPATCH) && value.ppdispVal != nullptr) {
        given = *value.ppdispVal;
    } else if (value.vt != VT_EMPTY && value.vt != VT_NULL) {
        return DISP_E_TYPEMISMATCH;
    }
    IDispatch* dispatch = nullptr;
    if (given != nullptr) {
        void* found = nullptr;
        if (FAILED(given->QueryInterface(IID_IDispatch, &found)) || found == nullptr) {
            return DISP_E_TYPEMISMATCH;
        }
        dispatch = static_cast<IDispatch*>(found);
    }
    Clear();
    handler_ = dispatch;
    if (handler_ != nullptr) {
        LookUpMethods();
    }
    return S_OK;
}

void ScriptHandler::LookUpMethods() {
    void* found = nullptr;
    if (FAILED(handler_->QueryInterface(CLIPWERK_IID_IDISPATCHEX, &found))) {
        found = nullptr;
    }
    auto* extended = static_cast<IDispatchEx*>(found);
    static_assert(std::size(kEventNames) <= kMaxEvents, "the events outgrew the handler's table");
    byMethod_ = false;
    for (size_t i = 0; i < std::size(kEventNames); ++i) {
        methods_[i] = FindMethod(handler_, extended, kEventNames[i]);
        byMethod_ = byMethod_ || methods_[i] != DISPID_UNKNOWN;
    }
    if (extended != nullptr) {
        extended->Release();
    }
}

void ScriptHandler::Clear() {
    if (handler_ != nullptr) {
        handler_->Release();
        handler_ = nullptr;
    }
    byMethod_ = false;
}

void ScriptHandler::Call(size_t index, VARIANT* args, UINT count) {
    if (handler_ == nullptr || index >= std::size(kEventNames)) {
        return;
    }
    // Held while it runs: the script may replace its handler from inside it.
    IDispatch* handler = handler_;
    handler->AddRef();
    if (byMethod_) {
        if (methods_[index] != DISPID_UNKNOWN) {
            Invoke(handler, methods_[index], args, count);
        }
    } else {
        // The name comes first, so it is the last of the reversed arguments.
        constexpr UINT kMaxArgs = 8;
        VARIANT named[kMaxArgs];
        if (count >= kMaxArgs) {
            handler->Release();
            return;
        }
        std::copy(args, args + count, named);
        VARIANT& name = named[count];
        VariantInit(&name);
        name.vt = VT_BSTR;
        name.bstrVal = SysAllocString(kEventNames[index]);
        if (name.bstrVal != nullptr) {
            Invoke(handler, DISPID_VALUE, named, count + 1);
        }
        SysFreeString(name.bstrVal);
    }
    handler->Release();
}

}  // namespace clipwerk::server
