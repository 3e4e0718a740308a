#include "server/dispatch_invoke.h"

#include <cstring>

#include "server/dispatch_args.h"
#include "server/error_info.h"
#include "server/type_table.h"

namespace clipwerk::server {

namespace {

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
    if (method.desc.cParams > kMaxParams) {
        return DISP_E_BADPARAMCOUNT;
    }
    return params->cArgs == method.desc.cParams ? S_OK : DISP_E_BADPARAMCOUNT;
}

bool IsPointer(ParamType type) {
    return type == ParamType::kBstrPtr || type == ParamType::kULongPtr ||
           type == ParamType::kUShortPtr;
}

// A method with a long parameter (lSize) takes its pointers as lists of that many entries;
// the pointers of a method without one are its outputs.
int CountIndex(const MethodEntry& method) {
    for (UINT i = 0; i < method.desc.cParams; ++i) {
        if (method.types[i] == ParamType::kLong) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The arguments arrive last first; they are taken in declaration order, the values before the
// pointers, so that a list declared before its count (InitMultiCombineWave's names) knows it.
HRESULT CoerceAll(const MethodEntry& method, const DISPPARAMS& params, CallArguments* args,
                  UINT* argErr) {
    const int countIndex = CountIndex(method);
    for (const bool pointers : {false, true}) {
        for (UINT i = 0; i < method.desc.cParams; ++i) {
            const ParamType type = method.types[i];
            if (IsPointer(type) != pointers) {
                continue;
            }
            const UINT position = params.cArgs - 1 - i;
            const VARIANT& arg = params.rgvarg[position];
            HRESULT hr = S_OK;
            if (!pointers) {
                hr = args->Value(i, arg, type);
            } else if (countIndex >= 0) {
                hr = args->List(i, arg, type, args->args()[countIndex].l);
            } else {
                hr = args->Output(i, arg, type);
            }
            if (FAILED(hr)) {
                if (argErr != nullptr) {
                    *argErr = position;
                }
                return hr;
            }
        }
    }
    return S_OK;
}

HRESULT ReportFailure(HRESULT hr, EXCEPINFO* excepInfo) {
    if (excepInfo == nullptr) {
        return hr;
    }
    std::memset(excepInfo, 0, sizeof *excepInfo);
    excepInfo->bstrSource = Allocate(kErrorSource);
    // A script's Err.Description: the cause, as the error object names it.
    const std::string cause = CallDiagnostic();
    excepInfo->bstrDescription = cause.empty() ? nullptr : Allocate(cause);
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
    CallArguments args;  // owns the lists it made until the method has returned
    hr = CoerceAll(*method, *params, &args, argErr);
    if (FAILED(hr)) {
        return hr;
    }
    if (result != nullptr) {
        std::memset(result, 0, sizeof *result);  // the methods return no value but their HRESULT
    }
    BeginCall();
    hr = method->call(object, args.args());
    if (FAILED(hr)) {
        return ReportFailure(hr, excepInfo);
    }
    args.WriteBack();
    return hr;
}

}  // namespace clipwerk::server
