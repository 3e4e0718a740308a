// The arguments of one dispatch call as the method receives them: values coerced to their
// parameter's type as the system's VariantChangeType does it, lists taken from automation
// arrays, and outputs written back into the caller's by-reference variants.
#pragma once

#include <cstdint>
#include <memory>

#include "server/type_table.h"

namespace clipwerk::server {

// As many as the IDL generator lets a dispatched method have.
constexpr UINT kMaxParams = 8;

// The whole numbers a number parameter (or a length list's entry) takes; false for a type that
// is no number.
bool RangeOf(ParamType type, int64_t* low, int64_t* high);

// What Invoke owns for the call: the lists copied out of the caller's arrays and the values
// that go back into by-reference variants. Each method below fills args()[index] and returns
// S_OK, DISP_E_TYPEMISMATCH for an argument that cannot become the parameter, DISP_E_OVERFLOW
// for a number outside its range, DISP_E_BADINDEX for a list shorter than its count, or
// E_OUTOFMEMORY.
class CallArguments {
public:
    CallArguments() = default;
    ~CallArguments();
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;

    // A string, integer or window handle. A string parameter takes a string only (by value or
    // by reference); a number parameter what the system's coercion turns into one.
    HRESULT Value(UINT index, const VARIANT& in, ParamType type);
    // A list of `count` entries (kBstrPtr names, kULongPtr lengths): a one-dimensional
    // SAFEARRAY of strings or numbers or of VARIANTs holding them, directly or by reference,
    // with at least `count` elements; or a single value (by reference or in a variant) when
    // `count` is at most 1. The method gets a plain array that lives until this object ends.
    HRESULT List(UINT index, const VARIANT& in, ParamType type, LONG count);
    // An output (kULongPtr, kUShortPtr): a by-reference variable of the parameter's type, passed
    // through, or a by-reference VARIANT, which WriteBack() fills.
    HRESULT Output(UINT index, const VARIANT& in, ParamType type);
    // A [retval] output (kULongPtr, kUShortPtr, kBstrPtr): WriteBack() writes it into *result,
    // when given; a string that no result takes is freed with this object.
    void Result(UINT index, ParamType type, VARIANT* result);

    const Argument* args() const { return args_; }
    // After a successful call: each output meant for a by-reference VARIANT is written into it,
    // as VT_I4 when the value fits and as VT_R8 beyond (exact for every 32-bit value, and a type
    // every script engine computes with).
    void WriteBack();

private:
    struct Slot {
        std::unique_ptr<BSTR[]> names;
        std::unique_ptr<ULONG[]> lengths;
        VARIANT* target = nullptr;  // the by-reference VARIANT that receives the output
        bool wide = false;          // the output is ul, else us
        bool text = false;          // the output is bstr, which the method allocated
        ULONG ul = 0;
        USHORT us = 0;
        BSTR bstr = nullptr;
    };
    HRESULT NameList(UINT index, const VARIANT& in, LONG count);
    HRESULT LengthList(UINT index, const VARIANT& in, LONG count);

    Argument args_[kMaxParams] = {};
    Slot slots_[kMaxParams];
};

}  // namespace clipwerk::server
