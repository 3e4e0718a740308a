// Conversion between the wide names that clients pass and the narrow (UTF-8) names that open
// files on this platform.
#pragma once

#include <string>
#include <string_view>

#include "clipwerk/types.h"

namespace clipwerk::platform {

// The UTF-8 form of a BSTR's SysStringLen code units. False, with *out untouched, for a null
// string, an embedded NUL or an unpaired surrogate: such a name never opens any file.
bool ToNarrow(BSTR wide, std::string* out);

// The UTF-16 form of UTF-8 text; malformed bytes are replaced by U+FFFD.
std::u16string ToWide(std::string_view narrow);

}  // namespace clipwerk::platform
