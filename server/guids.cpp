// The identifiers of the interfaces, the class and the type library, as ClipwerkLib.idl gives
// them; the same everywhere.
#include "clipwerk/interface_guids.h"
