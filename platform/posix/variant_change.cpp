// The system's coercion of a variant to an integer type, as automation servers see a script's
// value: VT_EMPTY is 0, text is read as a number, a fraction is rounded to the nearest integer
// and a half to the even one, and a value outside the type is an overflow.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "clipwerk/safearray.h"

namespace {

// A number read from a variant: exact for the integer types, a double for the others.
struct Number {
    bool whole = true;
    int64_t integer = 0;
    double real = 0;
};

// The integer types converted to, with their ranges.
struct Target {
    VARTYPE type;
    int64_t low;
    int64_t high;
};

template <typename T>
constexpr Target TargetOf(VARTYPE type) {
    return {type, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()};
}

constexpr Target kTargets[] = {
    TargetOf<int8_t>(VT_I1),    TargetOf<uint8_t>(VT_UI1),   TargetOf<int16_t>(VT_I2),
    TargetOf<uint16_t>(VT_UI2), TargetOf<int32_t>(VT_I4),    TargetOf<uint32_t>(VT_UI4),
    TargetOf<int32_t>(VT_INT),  TargetOf<uint32_t>(VT_UINT), TargetOf<int64_t>(VT_I8),
};

const Target* FindTarget(VARTYPE type) {
    for (const Target& target : kTargets) {
        if (target.type == type) {
            return &target;
        }
    }
    return nullptr;
}

// The text's ASCII characters without the blanks around them; false for any other character.
bool TrimmedAscii(BSTR text, std::string* ascii) {
    if (text == nullptr) {
        return false;
    }
    for (const OLECHAR* p = text; *p != 0; ++p) {
        if (*p > 0x7F) {
            return false;
        }
        ascii->push_back(static_cast<char>(*p));
    }
    const size_t first = ascii->find_first_not_of(" \t");
    if (first == std::string::npos) {
        return false;
    }
    *ascii = ascii->substr(first, ascii->find_last_not_of(" \t") - first + 1);
    return true;
}

size_t SkipDigits(const std::string& text, size_t at, size_t* digits) {
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ++at;
        ++*digits;
    }
    return at;
}

// The end of an exponent that starts at `at` (none there: `at`); npos for an 'e' with no digits.
size_t SkipExponent(const std::string& text, size_t at) {
    if (at >= text.size() || (text[at] != 'e' && text[at] != 'E')) {
        return at;
    }
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    size_t digits = 0;
    at = SkipDigits(text, at, &digits);
    return digits == 0 ? std::string::npos : at;
}

// Digits alone read exactly, with a sign; false when the number is beyond a 64-bit integer.
bool WholeOf(const std::string& text, size_t from, size_t to, bool negative, int64_t* value) {
    const uint64_t limit = uint64_t{1} << 63;  // the magnitude of the lowest value
    uint64_t magnitude = 0;
    for (size_t i = from; i < to; ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (magnitude == limit && !negative) {
        return false;
    }
    *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// Text as the system reads a number from it: blanks around, an optional sign, digits with an
// optional fraction and exponent.
bool ParseNumber(BSTR text, Number* number) {
    std::string ascii;
    if (!TrimmedAscii(text, &ascii)) {
        return false;
    }
    size_t at = 0;
    const bool negative = ascii[at] == '-';
    if (ascii[at] == '-' || ascii[at] == '+') {
        ++at;
    }
    const size_t digitsFrom = at;
    size_t digits = 0;
    at = SkipDigits(ascii, at, &digits);
    const size_t integerEnd = at;
    if (at < ascii.size() && ascii[at] == '.') {
        at = SkipDigits(ascii, at + 1, &digits);
    }
    if (digits == 0 || SkipExponent(ascii, at) != ascii.size()) {
        return false;
    }
    if (integerEnd == ascii.size()) {
        number->whole = true;
        if (WholeOf(ascii, digitsFrom, integerEnd, negative, &number->integer)) {
            return true;
        }
        // Beyond every target's range: an overflow, as an infinite real is.
        number->whole = false;
        number->real = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    // from_chars takes no leading '+'.
    const char* begin = ascii.data() + (ascii[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, ascii.data() + ascii.size(), number->real);
    number->whole = false;
    if (error == std::errc::result_out_of_range) {
        number->real = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    return error == std::errc() && end == ascii.data() + ascii.size();
}

// The number a variant holds, by value or through VT_BYREF; DISP_E_TYPEMISMATCH for a type
// that holds none.
HRESULT NumberOf(const VARIANT& in, Number* number) {
    const bool byref = (in.vt & VT_BYREF) != 0;
    if (byref && in.byref == nullptr) {
        return DISP_E_TYPEMISMATCH;
    }
    const void* p = byref ? in.byref : static_cast<const void*>(&in.llVal);
    auto read = [p](auto sample) {
        decltype(sample) value;
        std::memcpy(&value, p, sizeof value);
        return value;
    };
    switch (in.vt & ~VT_BYREF) {
        case VT_EMPTY:
            if (byref) {
                return DISP_E_TYPEMISMATCH;
            }
            number->integer = 0;
            return S_OK;
        case VT_I1:
            number->integer = read(int8_t{});
            return S_OK;
        case VT_UI1:
            number->integer = read(uint8_t{});
            return S_OK;
        case VT_I2:
        case VT_BOOL:
            number->integer = read(int16_t{});
            return S_OK;
        case VT_UI2:
            number->integer = read(uint16_t{});
            return S_OK;
        case VT_I4:
        case VT_INT:
            number->integer = read(int32_t{});
            return S_OK;
        case VT_UI4:
        case VT_UINT:
            number->integer = read(uint32_t{});
            return S_OK;
        case VT_I8:
            number->integer = read(int64_t{});
            return S_OK;
        case VT_UI8: {
            const uint64_t raw = read(uint64_t{});
            if (raw > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                return DISP_E_OVERFLOW;
            }
            number->integer = static_cast<int64_t>(raw);
            return S_OK;
        }
        case VT_R4:
            number->whole = false;
            number->real = read(float{});
            return S_OK;
        case VT_R8:
            number->whole = false;
            number->real = read(double{});
            return S_OK;
        case VT_BSTR:
            return ParseNumber(read(BSTR{}), number) ? S_OK : DISP_E_TYPEMISMATCH;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT IntegerOf(const Number& number, const Target& target, int64_t* value) {
    if (number.whole) {
        *value = number.integer;
    } else {
        const double rounded = std::nearbyint(number.real);
        if (!(rounded >= static_cast<double>(target.low) &&
              rounded < static_cast<double>(target.high) + 1.0)) {
            return DISP_E_OVERFLOW;
        }
        *value = static_cast<int64_t>(rounded);
    }
    return *value < target.low || *value > target.high ? DISP_E_OVERFLOW : S_OK;
}

// The value stored in the variant's member of the target type, as the system lays it out.
void Store(VARIANT* out, VARTYPE type, int64_t value) {
    std::memset(out, 0, sizeof *out);
    out->vt = type;
    switch (type) {
        case VT_I1:
            out->cVal = static_cast<int8_t>(value);
            break;
        case VT_UI1:
            out->bVal = static_cast<BYTE>(value);
            break;
        case VT_I2:
            out->iVal = static_cast<SHORT>(value);
            break;
        case VT_UI2:
            out->uiVal = static_cast<USHORT>(value);
            break;
        case VT_I4:
            out->lVal = static_cast<LONG>(value);
            break;
        case VT_UI4:
            out->ulVal = static_cast<ULONG>(value);
            break;
        case VT_INT:
            out->intVal = static_cast<INT>(value);
            break;
        case VT_UINT:
            out->uintVal = static_cast<UINT>(value);
            break;
        default:
            out->llVal = value;
            break;
    }
}

}  // namespace

extern "C" {

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt) {
    (void)wFlags;  // none of the flags changes a conversion to an integer
    if (pvargDest == nullptr || pvarSrc == nullptr) {
        return E_INVALIDARG;
    }
    const Target* target = FindTarget(vt);
    if (target == nullptr) {
        return DISP_E_TYPEMISMATCH;
    }
    Number number;
    int64_t value = 0;
    HRESULT hr = NumberOf(*pvarSrc, &number);
    if (SUCCEEDED(hr)) {
        hr = IntegerOf(number, *target, &value);
    }
    if (FAILED(hr)) {
        return hr;
    }
    // The source may be the destination itself: it is read whole before the destination goes.
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        return hr;
    }
    Store(pvargDest, vt, value);
    return S_OK;
}

}  // extern "C"
