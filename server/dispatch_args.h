// Coercion of one dispatch argument to the type of its parameter, as automation does for the
// integer and string types; pointer parameters take the caller's storage through VT_BYREF.
#pragma once

#include "server/type_table.h"

namespace clipwerk::server {

// S_OK, DISP_E_TYPEMISMATCH for a variant that cannot become the type, DISP_E_OVERFLOW for an
// integer outside its range.
HRESULT CoerceArgument(const VARIANT& in, ParamType type, Argument* out);

}  // namespace clipwerk::server
