// What each backend provides beneath the volume seam: the system's own answer, asked only when
// no test hook is set.
#pragma once

#include <string>

#include "platform/volume.h"

namespace clipwerk::platform {

// False, with GetLastError() set, when the system cannot tell the space of the path's volume.
bool QuerySystemVolumeSpace(const std::string& path, VolumeSpace* space);

}  // namespace clipwerk::platform
