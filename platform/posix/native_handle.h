// A file descriptor.
#pragma once

namespace clipwerk::platform {

using NativeFile = int;
inline constexpr NativeFile kNoNativeFile = -1;

}  // namespace clipwerk::platform
