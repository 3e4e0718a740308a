// The sentences of the calls that IDispatch refuses before a method runs: an argument that
// cannot become its parameter, a member asked for in a way it is not called.
#pragma once

#include <string>

#include "server/type_table.h"

namespace clipwerk::server {

// The refusal of `method`'s parameter `param` with `result`.
std::string ArgumentRefusal(const MethodEntry& method, UINT param, HRESULT result);
// The refusal of the call itself with `result` (no such member, not that way, a wrong count).
std::string CallRefusal(const MethodEntry* method, DISPID memid, HRESULT result);

}  // namespace clipwerk::server
