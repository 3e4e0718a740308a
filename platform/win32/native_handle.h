// A Win32 file HANDLE, held as the pointer-sized number it is, so that the interfaces need not
// include <windows.h>; the backend converts it at each call. INVALID_HANDLE_VALUE is all bits
// set.
#pragma once

#include <cstdint>

namespace clipwerk::platform {

using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoNativeFile = -1;

}  // namespace clipwerk::platform
