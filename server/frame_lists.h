// The lists of IClipwerkFrames' divide as scripts and programs pass them: a one-dimensional
// SAFEARRAY (directly or by reference, in a variant or not) of strings, of numbers, or of
// VARIANTs holding them.
#pragma once

#include <cstdint>
#include <vector>

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

// The names, borrowed from the caller's array for the call. DISP_E_TYPEMISMATCH for anything
// but a list of strings, E_INVALIDARG for an empty one.
HRESULT ReadNameList(const VARIANT& in, std::vector<BSTR>* names);
// The frame counts. An integer of any width is taken as it is; a floating value only when it
// holds a whole number below 2^53, so that a script's number is never rounded into a cut it
// did not ask for. E_INVALIDARG for a negative or fractional count or an empty list,
// DISP_E_OVERFLOW beyond, DISP_E_TYPEMISMATCH for an entry that holds no number.
HRESULT ReadFrameList(const VARIANT& in, std::vector<uint64_t>* frames);

}  // namespace clipwerk::server
