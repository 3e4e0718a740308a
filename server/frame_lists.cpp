/*
 * Turns a caller's VARIANT into a plain vector, of strings or of frame counts. Both readers empty
 * their vector and give EachElement a lambda; it checks the array's shape and type, locks the data
 * and passes the elements on until one is refused, whose code becomes the result. A refused list
 * can leave the entries before the bad one in the vector, so callers must look at the result
 * first.
 */
#include "server/frame_lists.h"

#include <cmath>
#include <cstring>

#include "platform/element_size.h"
#include "server/variant_unwrap.h"

namespace clipwerk::server {

namespace {

// Each element of a one-dimensional array, as a variant of its own (a VARIANT element by
// reference), to `take`; the array stays locked while it is read.
template <typename Take>
HRESULT EachElement(const VARIANT& list, Take take) {
    const VARIANT& in = Unwrap(list);
    if ((in.vt & VT_ARRAY) == 0 || ((in.vt & VT_BYREF) != 0 && in.pparray == nullptr)) {
        return DISP_E_TYPEMISMATCH;
    }
    SAFEARRAY* array = (in.vt & VT_BYREF) != 0 ? *in.pparray : in.parray;
    const auto vt = static_cast<VARTYPE>(in.vt & VT_TYPEMASK);
    LONG low = 0;
    LONG high = -1;
    if (array == nullptr || SafeArrayGetDim(array) != 1 ||
        FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high))) {
        // A null array gets the same code as an empty one; one with several dimensions is the
        // wrong type.
        return array == nullptr ? E_INVALIDARG : DISP_E_TYPEMISMATCH;
    }
    const ULONG size = platform::ElementSizeOf(vt);
    // The size is both the stride through the data and the length of the copy below, so it must
    // agree with the array's own.
    if (size == 0 || SafeArrayGetElemsize(array) != size) {
        return DISP_E_TYPEMISMATCH;
    }
    // The array's own type, before any element is read as the variant's.
    if (const HRESULT typed = CheckArrayType(array, vt); FAILED(typed)) {
        return typed;
    }
    if (high < low) {
        return E_INVALIDARG;
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        return DISP_E_TYPEMISMATCH;
    }
    HRESULT hr = S_OK;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The data starts at the first element whatever the lower bound is: bounds 1 to 3 give i = 0,
    // 1, 2.
    for (LONG i = 0; SUCCEEDED(hr) && i <= high - low; ++i) {
        VARIANT element;
        VariantInit(&element);
        const unsigned char* at = bytes + static_cast<size_t>(i) * size;
        if (vt == VT_VARIANT) {
            hr = take(Unwrap(*reinterpret_cast<const VARIANT*>(at)));
            continue;
        }
        // A shallow copy: a string in it still belongs to the array, so the element must not be
        // cleared.
        element.vt = vt;
        std::memcpy(&element.llVal, at, size);  // the value members share their first bytes
        hr = take(element);
    }
    SafeArrayUnaccessData(array);
    return hr;
}

constexpr double kExactDoubles = 9007199254740992.0;  // 2^53

HRESULT FrameCountOf(const VARIANT& in, uint64_t* frames) {
    const bool byReference = in.vt == (VT_BYREF | VT_R8) && in.pdblVal != nullptr;
    if (in.vt == VT_R8 || in.vt == VT_R4 || byReference) {
        const double value = byReference ? *in.pdblVal : in.vt == VT_R8 ? in.dblVal : in.fltVal;
        // Written as a negation so that NaN, which fails every comparison, is caught too. 2.5 is
        // refused here because its floor is 2; infinity passes and is stopped by the next test.
        if (!(value >= 0) || std::floor(value) != value) {
            return std::isnan(value) ? DISP_E_TYPEMISMATCH : E_INVALIDARG;
        }
        if (value >= kExactDoubles) {
            return DISP_E_OVERFLOW;
        }
        *frames = static_cast<uint64_t>(value);
        return S_OK;
    }
    // Taken before the conversion to a signed type, which would refuse counts from 2^63 up.
    if (in.vt == VT_UI8) {
        *frames = in.ullVal;
        return S_OK;
    }
    VARIANT wide;
    VariantInit(&wide);
    const HRESULT hr = VariantChangeType(&wide, const_cast<VARIANT*>(&in), 0, VT_I8);
    if (FAILED(hr)) {
        return hr;
    }
    // Without this test the cast below would turn -1 into 2^64 - 1.
    if (wide.llVal < 0) {
        return E_INVALIDARG;
    }
    *frames = static_cast<uint64_t>(wide.llVal);
    return S_OK;
}

}  // namespace

// Collects the array's own BSTR pointers without copying them, so they hold only as long as the
// caller leaves the array alone. A null BSTR goes in as null; a null reference to one is a type
// mismatch.
HRESULT ReadNameList(const VARIANT& in, std::vector<BSTR>* names) {
    names->clear();
    return EachElement(in, [names](const VARIANT& element) {
        if (element.vt == VT_BSTR) {
            names->push_back(element.bstrVal);
        } else if (element.vt == (VT_BYREF | VT_BSTR) && element.pbstrVal != nullptr) {
            names->push_back(*element.pbstrVal);
        } else {
            return DISP_E_TYPEMISMATCH;
        }
        return S_OK;
    });
}

// The list {100, 2.5} ends with E_INVALIDARG and leaves 100 in the vector.
HRESULT ReadFrameList(const VARIANT& in, std::vector<uint64_t>* frames) {
    frames->clear();
    return EachElement(in, [frames](const VARIANT& element) {
        uint64_t count = 0;
        const HRESULT hr = FrameCountOf(element, &count);
        if (SUCCEEDED(hr)) {
            frames->push_back(count);
        }
        return hr;
    });
}

}  // namespace clipwerk::server
