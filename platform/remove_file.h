// Removing a file the job itself made and wrote nothing into.
#pragma once

#include <string>

namespace clipwerk::platform {

// Removes the file at `path` (a link there is removed, never what it leads to); false, with
// GetLastError() set, when it cannot be.
bool RemoveFile(const std::string& path);

}  // namespace clipwerk::platform
