#include "server/dispatch_invoke.h"

#include <cstring>

#include "server/dispatch_args.h"
#include "server/type_table.h"

namespace clipwerk::server {

namespace {

constexpr UINT kMaxParams = 4;

HRESULT CheckShape(const MethodEntry& method, WORD wFlags, const DISPPARAMS* params) {
    if ((wFlags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) {
        return DISP_E_MEMBERNOTFOUND;
    }
    if (params == nullptr || (params->cArgs > 0 && params->rgvarg == nullptr)) {
        return E_INVALIDARG;
    }
    if (params->cNamedArgs > 0) {
        return DISP_E_NONAMEDARGS;
    }
    return params->cArgs == method.desc.cParams ? S_OK : DISP_E_BADPARAMCOUNT;
}

// The arguments arrive last first; args[] is filled in declaration order.
HRESULT CoerceAll(const MethodEntry& method, const DISPPARAMS& params, Argument* args,
                  UINT* argErr) {
    for (UINT i = 0; i < method.desc.cParams; ++i) {
        const UINT position = params.cArgs - 1 - i;
        const HRESULT hr = CoerceArgument(params.rgvarg[position], method.types[i], &args[i]);
        if (FAILED(hr)) {
            if (argErr != nullptr) {
                *argErr = position;
            }
            return hr;
        }
    }
    return S_OK;
}

HRESULT ReportFailure(HRESULT hr, EXCEPINFO* excepInfo) {
    if (excepInfo == nullptr) {
        return hr;
    }
    std::memset(excepInfo, 0, sizeof *excepInfo);
    excepInfo->bstrSource = SysAllocString(OLESTR("ClipwerkLib.Clipwerk.1"));
    excepInfo->scode = hr;
    return DISP_E_EXCEPTION;
}

}  // namespace

HRESULT InvokeMethod(IClipwerk* object, DISPID memid, WORD wFlags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    const MethodEntry* method = FindMethod(memid);
    if (method == nullptr) {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT hr = CheckShape(*method, wFlags, params);
    if (FAILED(hr)) {
        return hr;
    }
    Argument args[kMaxParams] = {};
    hr = CoerceAll(*method, *params, args, argErr);
    if (FAILED(hr)) {
        return hr;
    }
    if (result != nullptr) {
        std::memset(result, 0, sizeof *result);  // the methods return no value but their HRESULT
    }
    hr = method->call(object, args);
    return FAILED(hr) ? ReportFailure(hr, excepInfo) : hr;
}

}  // namespace clipwerk::server
