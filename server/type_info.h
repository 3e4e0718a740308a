// The type information of IClipwerk that the module caches and IDispatch::GetTypeInfo hands
// out: on Windows the system's ITypeInfo, made by oleaut32 from the library's type table;
// elsewhere the library's own small interface over the same table.
#pragma once

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

#ifdef _WIN32
using ServedTypeInfo = ITypeInfo;
#else
using ServedTypeInfo = IClipwerkTypeInfo;
#endif

// A new instance with the cache's one reference; E_OUTOFMEMORY when it cannot be made.
HRESULT MakeTypeInfo(ServedTypeInfo** made);

}  // namespace clipwerk::server
