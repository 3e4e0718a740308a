// Registration of the type library: the keys that identify the library (TypeLib\{LIBID}\1.0)
// and its dual interfaces (Interface\{IID}, the automation marshaler their proxy) under
// HKEY_CLASSES_ROOT.
#pragma once

#include <string>

#include "clipwerk/clipwerk.h"
#include "server/type_table.h"

namespace clipwerk::server {

HRESULT RegisterTypeLibrary();
HRESULT UnregisterTypeLibrary();

// The key of one dual interface, "HKEY_CLASSES_ROOT\Interface\{IID}".
std::string InterfaceKey(const InterfaceEntry& entry);

}  // namespace clipwerk::server
