// IDispatch::Invoke for IClipwerk: finds the method by DISPID, checks the call's shape, coerces
// the positional arguments and calls the method through the virtual table. The name and length
// lists may come as automation arrays (a script's Array(...)), the outputs as by-reference
// variants; the vtable methods see plain arrays and pointers.
#pragma once

#include "server/type_table.h"

namespace clipwerk::server {

// A method's failure comes back as DISP_E_EXCEPTION with its HRESULT in pExcepInfo->scode, or,
// when the caller gave no EXCEPINFO, as that HRESULT itself. A success code (S_FALSE from
// GetCurrentProgress) is returned unchanged, so the dispatch client learns what the virtual
// table client learns.
// A property's [retval] parameter comes back in *result (when given), as WriteBack writes it.
HRESULT InvokeMethod(const DispatchTargets& object, DISPID memid, WORD wFlags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);
// The targets of an object of this library, reached from its IClipwerk.
DispatchTargets TargetsOf(IClipwerk* object);

}  // namespace clipwerk::server
