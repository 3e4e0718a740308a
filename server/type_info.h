// The type information of each dual interface that the module caches and IDispatch::GetTypeInfo
// hands out: on Windows the system's ITypeInfo, made by oleaut32 from the library's type table;
// elsewhere the library's own small interface over the same table.
#pragma once

#include <type_traits>

#include "clipwerk/clipwerk.h"
#include "server/type_table.h"

namespace clipwerk::server {

// Whatever IDispatch::GetTypeInfo hands out on the system built for.
template <typename Info>
Info* TypeInfoHandedOut(HRESULT (STDMETHODCALLTYPE IDispatch::*)(UINT, LCID, Info**));
using ServedTypeInfo = std::remove_pointer_t<decltype(TypeInfoHandedOut(&IDispatch::GetTypeInfo))>;

// A new instance describing `described`, with the cache's one reference; E_OUTOFMEMORY when it
// cannot be made.
HRESULT MakeTypeInfo(const InterfaceEntry& described, ServedTypeInfo** made);

}  // namespace clipwerk::server

namespace clipwerk::server {

// The type information of the class itself, for IProvideClassInfo::GetClassInfo: on Windows the
// coclass of the type library; elsewhere E_NOTIMPL, since the library's own type information
// describes dispatch interfaces only.
HRESULT LoadClassTypeInfo(ServedTypeInfo** made);

}  // namespace clipwerk::server
