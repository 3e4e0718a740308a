#include "server/dispatch_args.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "platform/element_size.h"
#include "server/variant_unwrap.h"

namespace clipwerk::server {

namespace {

struct Range {
    int64_t low;
    int64_t high;
};

constexpr int64_t kMinLong = std::numeric_limits<int32_t>::min();
constexpr int64_t kMaxLong = std::numeric_limits<int32_t>::max();
constexpr int64_t kMaxULong = std::numeric_limits<uint32_t>::max();
constexpr Range kLongRange = {kMinLong, kMaxLong};
constexpr Range kULongRange = {0, kMaxULong};
constexpr Range kUShortRange = {0, std::numeric_limits<uint16_t>::max()};
// A window handle travels as an integer of the width of a pointer.
constexpr Range kHandleRange = {std::numeric_limits<intptr_t>::min(),
                                std::numeric_limits<intptr_t>::max()};

// The system's own coercion, through a signed 64-bit integer that holds every value of every
// parameter type: a negative number is then out of an unsigned parameter's range whatever the
// width of the script's literal, never its bits read as a large unsigned value.
HRESULT IntegerIn(const VARIANT& in, const Range& range, int64_t* value) {
    VARIANT out;
    VariantInit(&out);
    const HRESULT hr = VariantChangeType(&out, const_cast<VARIANT*>(&in), 0, VT_I8);
    if (FAILED(hr)) {
        return hr;
    }
    *value = out.llVal;
    VariantClear(&out);
    return *value < range.low || *value > range.high ? DISP_E_OVERFLOW : S_OK;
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
bool IsPointerTo(const VARIANT& in, VARTYPE first, VARTYPE second) {
    return in.vt == (VT_BYREF | first) || in.vt == (VT_BYREF | second);
}

// The elements of a one-dimensional array argument.
struct ArrayView {
    const SAFEARRAY* array = nullptr;
    VARTYPE vt = VT_EMPTY;
    const unsigned char* data = nullptr;
    ULONG count = 0;
};

// S_OK with the view of an array (a null array has no elements), S_FALSE for a variant that
// holds no array, DISP_E_TYPEMISMATCH for an array that is not one list of one element type,
// E_INVALIDARG for one whose own features contradict its type (see CheckArrayType()).
HRESULT ArrayOf(const VARIANT& in, ArrayView* view) {
    if ((in.vt & VT_ARRAY) == 0) {
        return S_FALSE;
    }
    if ((in.vt & VT_BYREF) != 0 && in.pparray == nullptr) {
        return DISP_E_TYPEMISMATCH;
    }
    const SAFEARRAY* array = (in.vt & VT_BYREF) != 0 ? *in.pparray : in.parray;
    view->array = array;
    view->vt = static_cast<VARTYPE>(in.vt & VT_TYPEMASK);
    if (array == nullptr) {
        return S_OK;
    }
    const ULONG size = platform::ElementSizeOf(view->vt);
    if (array->cDims != 1 || size == 0 || array->cbElements != size) {
        return DISP_E_TYPEMISMATCH;
    }
    if (const HRESULT typed = CheckArrayType(const_cast<SAFEARRAY*>(array), view->vt);
        FAILED(typed)) {
        return typed;
    }
    view->count = array->rgsabound[0].cElements;
    view->data = static_cast<const unsigned char*>(array->pvData);
    return view->count > 0 && view->data == nullptr ? DISP_E_TYPEMISMATCH : S_OK;
}

// Element `i` as a variant of its own (or the array's own variant for an array of VARIANT).
const VARIANT& ElementOf(const ArrayView& view, ULONG i, VARIANT* scratch) {
    if (view.vt == VT_VARIANT) {
        return Unwrap(reinterpret_cast<const VARIANT*>(view.data)[i]);
    }
    std::memset(scratch, 0, sizeof *scratch);
    scratch->vt = view.vt;
    const ULONG size = platform::ElementSizeOf(view.vt);
    std::memcpy(&scratch->llVal, view.data + static_cast<size_t>(i) * size, size);
    return *scratch;
}

// The number of entries a list of `count` holds for the method: none for a count below 1.
ULONG Needed(LONG count) { return count > 0 ? static_cast<ULONG>(count) : 0; }

template <typename T>
std::unique_ptr<T[]> NewList(ULONG needed) {
    // At least one entry, so that a list of none is still a valid pointer.
    return std::unique_ptr<T[]>(new (std::nothrow) T[needed > 0 ? needed : 1]());
}

}  // namespace

bool RangeOf(ParamType type, int64_t* low, int64_t* high) {
    const Range* range = nullptr;
    switch (type) {
        case ParamType::kLong:
        case ParamType::kInt:
            range = &kLongRange;
            break;
        case ParamType::kUShort:
        case ParamType::kUShortPtr:
            range = &kUShortRange;
            break;
        case ParamType::kUInt:
        case ParamType::kULong:
        case ParamType::kULongPtr:
            range = &kULongRange;
            break;
        case ParamType::kHwnd:
            range = &kHandleRange;
            break;
        default:
            return false;
    }
    *low = range->low;
    *high = range->high;
    return true;
}

HRESULT CallArguments::Value(UINT index, const VARIANT& original, ParamType type) {
    const VARIANT& in = Unwrap(original);
    Argument& out = args_[index];
    int64_t value = 0;
    HRESULT hr = S_OK;
    switch (type) {
        case ParamType::kBstr:
            return StringOf(in, &out.bstr);
        case ParamType::kVariant:
            out.pvar = &in;  // the method reads it as it is, lists and all
            return S_OK;
        case ParamType::kLong:
            hr = IntegerIn(in, kLongRange, &value);
            out.l = static_cast<LONG>(value);
            return hr;
        case ParamType::kInt:
            hr = IntegerIn(in, kLongRange, &value);
            out.i = static_cast<INT>(value);
            return hr;
        case ParamType::kUShort:
            hr = IntegerIn(in, kUShortRange, &value);
            out.us = static_cast<USHORT>(value);
            return hr;
        case ParamType::kUInt:
            hr = IntegerIn(in, kULongRange, &value);
            out.ui = static_cast<UINT>(value);
            return hr;
        case ParamType::kULong:
            hr = IntegerIn(in, kULongRange, &value);
            out.ul = static_cast<ULONG>(value);
            return hr;
        case ParamType::kHwnd:
            hr = IntegerIn(in, kHandleRange, &value);
            out.hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(value));
            return hr;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT CallArguments::List(UINT index, const VARIANT& in, ParamType type, LONG count) {
    switch (type) {
        case ParamType::kBstrPtr:
            return NameList(index, Unwrap(in), count);
        case ParamType::kULongPtr:
            return LengthList(index, Unwrap(in), count);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT CallArguments::NameList(UINT index, const VARIANT& in, LONG count) {
    const ULONG needed = Needed(count);
    ArrayView view;
    const HRESULT isArray = ArrayOf(in, &view);
    if (FAILED(isArray)) {
        return isArray;
    }
    if (isArray == S_FALSE) {
        // One name: the caller's own storage by reference, or the string a variant holds.
        const bool byref = in.vt == (VT_BYREF | VT_BSTR);
        if (!byref && in.vt != VT_BSTR) {
            return DISP_E_TYPEMISMATCH;
        }
        if (needed > 1) {
            return DISP_E_BADINDEX;
        }
        if (byref) {
            args_[index].pbstr =
                in.pbstrVal;  // a null pointer reaches the method, which refuses it
            return S_OK;
        }
        slots_[index].names = NewList<BSTR>(1);
        if (slots_[index].names == nullptr) {
            return E_OUTOFMEMORY;
        }
        slots_[index].names[0] = in.bstrVal;
        args_[index].pbstr = slots_[index].names.get();
        return S_OK;
    }
    if (view.count < needed) {
        return DISP_E_BADINDEX;
    }
    if (view.array == nullptr) {
        args_[index].pbstr = nullptr;  // no list at all, for a count of none; the method refuses it
        return S_OK;
    }
    std::unique_ptr<BSTR[]> names = NewList<BSTR>(needed);
    if (names == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (ULONG i = 0; i < needed; ++i) {
        VARIANT scratch;
        const HRESULT hr = StringOf(ElementOf(view, i, &scratch), &names[i]);
        if (FAILED(hr)) {
            return hr;
        }
    }
    slots_[index].names = std::move(names);
    args_[index].pbstr = slots_[index].names.get();
    return S_OK;
}

HRESULT CallArguments::LengthList(UINT index, const VARIANT& in, LONG count) {
    const ULONG needed = Needed(count);
    ArrayView view;
    const HRESULT isArray = ArrayOf(in, &view);
    if (FAILED(isArray)) {
        return isArray;
    }
    if (isArray == S_FALSE) {
        // One length: the caller's own variable by reference, or a number.
        const bool byref = IsPointerTo(in, VT_UI4, VT_I4);
        int64_t value = 0;
        const HRESULT hr = byref ? S_OK : IntegerIn(in, kULongRange, &value);
        if (FAILED(hr)) {
            return hr;
        }
        if (needed > 1) {
            return DISP_E_BADINDEX;
        }
        if (byref) {
            args_[index].pul = in.pulVal;  // a null pointer reaches the method, which refuses it
            return S_OK;
        }
        slots_[index].lengths = NewList<ULONG>(1);
        if (slots_[index].lengths == nullptr) {
            return E_OUTOFMEMORY;
        }
        slots_[index].lengths[0] = static_cast<ULONG>(value);
        args_[index].pul = slots_[index].lengths.get();
        return S_OK;
    }
    if (view.count < needed) {
        return DISP_E_BADINDEX;
    }
    if (view.array == nullptr) {
        args_[index].pul = nullptr;
        return S_OK;
    }
    std::unique_ptr<ULONG[]> lengths = NewList<ULONG>(needed);
    if (lengths == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (ULONG i = 0; i < needed; ++i) {
        VARIANT scratch;
        int64_t value = 0;
        const HRESULT hr = IntegerIn(ElementOf(view, i, &scratch), kULongRange, &value);
        if (FAILED(hr)) {
            return hr;
        }
        lengths[i] = static_cast<ULONG>(value);
    }
    slots_[index].lengths = std::move(lengths);
    args_[index].pul = slots_[index].lengths.get();
    return S_OK;
}

HRESULT CallArguments::Output(UINT index, const VARIANT& in, ParamType type) {
    const bool wide = type == ParamType::kULongPtr;
    if (type != ParamType::kULongPtr && type != ParamType::kUShortPtr) {
        return DISP_E_TYPEMISMATCH;
    }
    const VARIANT* direct = &in;
    if (in.vt == (VT_BYREF | VT_VARIANT)) {
        if (in.pvarVal == nullptr) {
            args_[index].pul = nullptr;  // a null pointer reaches the method, which refuses it
            args_[index].pus = nullptr;
            return S_OK;
        }
        direct = in.pvarVal;
        const bool typed =
            wide ? IsPointerTo(*direct, VT_UI4, VT_I4) : IsPointerTo(*direct, VT_UI2, VT_I2);
        if (!typed) {
            // The variant itself receives the value after the call.
            Slot& slot = slots_[index];
            slot.target = in.pvarVal;
            slot.wide = wide;
            if (wide) {
                args_[index].pul = &slot.ul;
            } else {
                args_[index].pus = &slot.us;
            }
            return S_OK;
        }
    }
    if (wide ? !IsPointerTo(*direct, VT_UI4, VT_I4) : !IsPointerTo(*direct, VT_UI2, VT_I2)) {
        return DISP_E_TYPEMISMATCH;
    }
    if (wide) {
        args_[index].pul = direct->pulVal;
    } else {
        args_[index].pus = static_cast<USHORT*>(direct->byref);
    }
    return S_OK;
}

CallArguments::~CallArguments() {
    for (Slot& slot : slots_) {
        SysFreeString(slot.bstr);
    }
}

void CallArguments::Result(UINT index, ParamType type, VARIANT* result) {
    Slot& slot = slots_[index];
    slot.target = result;
    slot.wide = type == ParamType::kULongPtr;
    slot.text = type == ParamType::kBstrPtr;
    if (slot.text) {
        args_[index].pbstr = &slot.bstr;
    } else if (slot.wide) {
        args_[index].pul = &slot.ul;
    } else {
        args_[index].pus = &slot.us;
    }
}

void CallArguments::WriteBack() {
    for (UINT i = 0; i < kMaxParams; ++i) {
        Slot& slot = slots_[i];
        if (slot.target == nullptr) {
            continue;
        }
        if (slot.text) {
            VariantClear(slot.target);
            slot.target->vt = VT_BSTR;
            slot.target->bstrVal = slot.bstr;  // the result owns it now
            slot.bstr = nullptr;
            continue;
        }
        const ULONG value = slot.wide ? slot.ul : slot.us;
        VariantClear(slot.target);
        if (value <= static_cast<ULONG>(kMaxLong)) {
            slot.target->vt = VT_I4;
            slot.target->lVal = static_cast<LONG>(value);
        } else {
            slot.target->vt = VT_R8;
            slot.target->dblVal = static_cast<double>(value);
        }
    }
}

}  // namespace clipwerk::server
