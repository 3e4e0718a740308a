#include "server/dispatch_invoke.h"

#include <cstring>

#include "component/failure_record.h"
#include "server/dispatch_args.h"
#include "server/dispatch_refusals.h"
#include "server/error_info.h"
#include "server/type_table.h"

namespace clipwerk::server {

namespace {

// A put takes its value as the one named argument DISPID_PROPERTYPUT, as automation passes it.
bool NamedAsAllowed(const MethodEntry& method, const DISPPARAMS& params) {
    if (params.cNamedArgs == 0) {
        return method.desc.invkind != DISPATCH_PROPERTYPUT;
    }
    return method.desc.invkind == DISPATCH_PROPERTYPUT && params.cNamedArgs == 1 &&
           params.rgdispidNamedArgs != nullptr && params.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
}

HRESULT CheckShape(const MethodEntry& method, WORD wFlags, const DISPPARAMS* params) {
    // A method is called only when the caller asks for a call: reading it as a property (a
    // script's `var f = cw.DoMultiDivide;`) must not start a job. A property's get is also
    // called as a method, as VBScript's `cw.Progress()` does.
    WORD asked = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    if (method.desc.invkind == DISPATCH_PROPERTYPUT) {
        asked = DISPATCH_PROPERTYPUT;
    } else if (method.desc.invkind == DISPATCH_METHOD) {
        asked = DISPATCH_METHOD;
    }
    if ((wFlags & asked) == 0) {
        return DISP_E_MEMBERNOTFOUND;
    }
    if (params == nullptr || (params->cArgs > 0 && params->rgvarg == nullptr)) {
        return E_INVALIDARG;
    }
    if (!NamedAsAllowed(method, *params)) {
        return DISP_E_NONAMEDARGS;
    }
    if (method.desc.cParams > kMaxParams) {
        return DISP_E_BADPARAMCOUNT;
    }
    // The returned value is no argument of the caller's.
    const UINT expected = method.desc.cParams - (method.retval >= 0 ? 1 : 0);
    return params->cArgs == expected ? S_OK : DISP_E_BADPARAMCOUNT;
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
                  VARIANT* result, UINT* argErr, UINT* refused) {
    const int countIndex = CountIndex(method);
    if (method.retval >= 0) {
        args->Result(static_cast<UINT>(method.retval), method.types[method.retval], result);
    }
    for (const bool pointers : {false, true}) {
        for (UINT i = 0; i < method.desc.cParams; ++i) {
            const ParamType type = method.types[i];
            if (IsPointer(type) != pointers || static_cast<int>(i) == method.retval) {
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
                *refused = i;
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

// An interface of the object, or null; the caller's reference keeps the object alive.
template <typename Interface>
Interface* Reach(IClipwerk* object, REFIID iid) {
    void* found = nullptr;
    if (FAILED(object->QueryInterface(iid, &found)) || found == nullptr) {
        return nullptr;
    }
    auto* reached = static_cast<Interface*>(found);
    reached->Release();
    return reached;
}

// A flag returned as a 16-bit integer goes back as the VT_BOOL it is declared, so that a
// script's Not and If read it as True or False.
void AsDeclared(const MethodEntry& method, VARIANT* result) {
    if (result == nullptr || method.retval < 0 ||
        method.desc.params[method.retval].vt != (VT_BYREF | VT_BOOL) || result->vt != VT_I4) {
        return;
    }
    const bool set = result->lVal != 0;
    result->vt = VT_BOOL;
    result->boolVal = set ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace

DispatchTargets TargetsOf(IClipwerk* object) {
    DispatchTargets targets{};
#define CLIPWERK_TARGET(name) targets.p##name = Reach<name>(object, IID_##name);
    CLIPWERK_DISPATCHED_INTERFACES(CLIPWERK_TARGET)
#undef CLIPWERK_TARGET
    return targets;
}

HRESULT InvokeMethod(const DispatchTargets& object, DISPID memid, WORD wFlags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    // A refused call leaves its sentence in an error object, its result unchanged.
    BeginCall();
    const MethodEntry* method = FindMethod(memid, wFlags);
    HRESULT hr = method == nullptr ? DISP_E_MEMBERNOTFOUND : CheckShape(*method, wFlags, params);
    if (FAILED(hr)) {
        return EndCall(component::RefuseCall(hr, CallRefusal(method, memid, hr)));
    }
    CallArguments args;  // owns the lists it made until the method has returned
    if (result != nullptr) {
        std::memset(result, 0, sizeof *result);  // a value only from a [retval] parameter
    }
    UINT refused = 0;
    hr = CoerceAll(*method, *params, &args, result, argErr, &refused);
    if (FAILED(hr)) {
        return EndCall(component::RefuseCall(hr, ArgumentRefusal(*method, refused, hr)));
    }
    BeginCall();
    hr = method->call(object, args.args());
    if (FAILED(hr)) {
        return ReportFailure(hr, excepInfo);
    }
    args.WriteBack();
    AsDeclared(*method, result);
    return hr;
}

}  // namespace clipwerk::server
