#include "server/dispatch_args.h"

#include <cstdint>
#include <limits>

namespace clipwerk::server {

namespace {

// One level of VT_BYREF|VT_VARIANT is looked through, as automation clients pass variants so.
const VARIANT& Unwrap(const VARIANT& in) {
    if (in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal != nullptr) {
        return *in.pvarVal;
    }
    return in;
}

// Decimal text with an optional sign and surrounding blanks.
bool ParseDecimal(BSTR text, int64_t* value) {
    if (text == nullptr) {
        return false;
    }
    const OLECHAR* p = text;
    while (*p == u' ') {
        ++p;
    }
    const bool negative = *p == u'-';
    if (*p == u'-' || *p == u'+') {
        ++p;
    }
    if (*p < u'0' || *p > u'9') {
        return false;
    }
    int64_t magnitude = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        magnitude = magnitude * 10 + (*p - u'0');
        if (magnitude > (int64_t{1} << 40)) {
            magnitude = int64_t{1} << 40;  // beyond every parameter's range; stays an overflow
        }
    }
    while (*p == u' ') {
        ++p;
    }
    *value = negative ? -magnitude : magnitude;
    return *p == 0;
}

// The integer a variant holds, by value or through VT_BYREF.
HRESULT IntegerOf(const VARIANT& in, int64_t* value) {
    const bool byref = (in.vt & VT_BYREF) != 0;
    if (byref && in.byref == nullptr) {
        return DISP_E_TYPEMISMATCH;
    }
    switch (in.vt & ~VT_BYREF) {
        case VT_I1:
            *value = byref ? *static_cast<int8_t*>(in.byref) : in.cVal;
            break;
        case VT_UI1:
            *value = byref ? *static_cast<uint8_t*>(in.byref) : in.bVal;
            break;
        case VT_I2:
            *value = byref ? *static_cast<int16_t*>(in.byref) : in.iVal;
            break;
        case VT_BOOL:
            *value = byref ? *static_cast<int16_t*>(in.byref) : in.boolVal;
            break;
        case VT_UI2:
            *value = byref ? *static_cast<uint16_t*>(in.byref) : in.uiVal;
            break;
        case VT_I4:
        case VT_INT:
            *value = byref ? *static_cast<int32_t*>(in.byref) : in.lVal;
            break;
        case VT_UI4:
        case VT_UINT:
            *value = byref ? *static_cast<uint32_t*>(in.byref) : in.ulVal;
            break;
        case VT_I8:
            *value = byref ? *static_cast<int64_t*>(in.byref) : in.llVal;
            break;
        case VT_UI8: {
            const uint64_t raw = byref ? *static_cast<uint64_t*>(in.byref) : in.ullVal;
            if (raw > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                return DISP_E_OVERFLOW;
            }
            *value = static_cast<int64_t>(raw);
            break;
        }
        case VT_BSTR:
            if (!ParseDecimal(byref ? *static_cast<BSTR*>(in.byref) : in.bstrVal, value)) {
                return DISP_E_TYPEMISMATCH;
            }
            break;
        default:
            return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

HRESULT InRange(const VARIANT& in, int64_t low, int64_t high, int64_t* value) {
    const HRESULT read = IntegerOf(in, value);
    if (FAILED(read)) {
        return read;
    }
    return *value < low || *value > high ? DISP_E_OVERFLOW : S_OK;
}

HRESULT StringOf(const VARIANT& in, BSTR* out) {
    if (in.vt == VT_BSTR) {
        *out = in.bstrVal;
        return S_OK;
    }
    if (in.vt == (VT_BYREF | VT_BSTR) && in.pbstrVal != nullptr) {
        *out = *in.pbstrVal;
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// A pointer parameter takes the variant's own byref pointer when the pointee has the width
// of the parameter's type; a null pointer reaches the method, which refuses it.
HRESULT PointerOf(const VARIANT& in, VARTYPE first, VARTYPE second, void** out) {
    if (in.vt != (VT_BYREF | first) && in.vt != (VT_BYREF | second)) {
        return DISP_E_TYPEMISMATCH;
    }
    *out = in.byref;
    return S_OK;
}

constexpr int64_t kMinLong = std::numeric_limits<int32_t>::min();
constexpr int64_t kMaxLong = std::numeric_limits<int32_t>::max();
constexpr int64_t kMaxULong = std::numeric_limits<uint32_t>::max();

}  // namespace

HRESULT CoerceArgument(const VARIANT& original, ParamType type, Argument* out) {
    const VARIANT& in = Unwrap(original);
    int64_t value = 0;
    void* pointer = nullptr;
    HRESULT hr = S_OK;
    switch (type) {
        case ParamType::kBstr:
            return StringOf(in, &out->bstr);
        case ParamType::kLong:
            hr = InRange(in, kMinLong, kMaxLong, &value);
            out->l = static_cast<LONG>(value);
            return hr;
        case ParamType::kInt:
            hr = InRange(in, kMinLong, kMaxLong, &value);
            out->i = static_cast<INT>(value);
            return hr;
        case ParamType::kUShort:
            hr = InRange(in, 0, std::numeric_limits<uint16_t>::max(), &value);
            out->us = static_cast<USHORT>(value);
            return hr;
        case ParamType::kUInt:
            hr = InRange(in, 0, kMaxULong, &value);
            out->ui = static_cast<UINT>(value);
            return hr;
        case ParamType::kULong:
            hr = InRange(in, 0, kMaxULong, &value);
            out->ul = static_cast<ULONG>(value);
            return hr;
        case ParamType::kHwnd:
            hr = InRange(in, std::numeric_limits<intptr_t>::min(),
                         std::numeric_limits<intptr_t>::max(), &value);
            out->hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(value));
            return hr;
        case ParamType::kBstrPtr:
            hr = PointerOf(in, VT_BSTR, VT_BSTR, &pointer);
            out->pbstr = static_cast<BSTR*>(pointer);
            return hr;
        case ParamType::kULongPtr:
            hr = PointerOf(in, VT_UI4, VT_I4, &pointer);
            out->pul = static_cast<ULONG*>(pointer);
            return hr;
        case ParamType::kUShortPtr:
            hr = PointerOf(in, VT_UI2, VT_I2, &pointer);
            out->pus = static_cast<USHORT*>(pointer);
            return hr;
    }
    return DISP_E_TYPEMISMATCH;
}

}  // namespace clipwerk::server
