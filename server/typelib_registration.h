// Registration of the type library: the keys that identify the library (TypeLib\{LIBID}\1.0)
// and its dual interfaces (Interface\{IID}, the automation marshaler their proxy) under
// HKEY_CLASSES_ROOT.
#pragma once

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

HRESULT RegisterTypeLibrary();
HRESULT UnregisterTypeLibrary();

}  // namespace clipwerk::server
