// IDispatch::GetIDsOfNames for IClipwerk, from the type table: a method name, then names of its
// parameters (their positions from 0), matched without regard to case as automation does.
#pragma once

#include <span>

#include "server/type_table.h"

namespace clipwerk::server {

// DISP_E_UNKNOWNNAME when any name is unknown; those entries are DISPID_UNKNOWN.
// The names are looked for among `among`: the object's IDispatch knows every dual interface's.
HRESULT FindIDsOfNames(OLECHAR** rgszNames, UINT cNames, DISPID* pMemId,
                       std::span<const MethodEntry> among = AllMethods());

}  // namespace clipwerk::server
