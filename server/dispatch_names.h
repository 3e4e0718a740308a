// IDispatch::GetIDsOfNames for IClipwerk, from the type table: a method name, then names of its
// parameters (their positions from 0), matched without regard to case as automation does.
#pragma once

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

// DISP_E_UNKNOWNNAME when any name is unknown; those entries are DISPID_UNKNOWN.
HRESULT FindIDsOfNames(OLECHAR** rgszNames, UINT cNames, DISPID* pMemId);

}  // namespace clipwerk::server
