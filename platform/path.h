// Paths as this system writes them: the folder part of a name, the full path of a name, the root
// of its volume, and the longest path the system takes.
#pragma once

#include <cstddef>
#include <string>

namespace clipwerk::platform {

// The folder part of `path` with its trailing separator ("/music/" of "/music/a.wav"), or an
// empty string when the name has no folder part.
std::string FolderOf(const std::string& path);

// The full path of `path`, made against the current directory by the text alone ("." and ".."
// and repeated separators resolved; the path need not exist). A trailing separator is kept, as
// callers pass folders in that form. An empty string, with GetLastError() set, when a relative
// path meets a current directory that cannot be read.
std::string FullPath(const std::string& path);

// The name that the free-space query asks with for the volume that holds `fullPath`: on POSIX
// any path on a volume names it, so the full path itself serves.
std::string VolumeRootOf(const std::string& fullPath);

// The most characters a path may have, its terminating NUL not counted.
size_t MaxPathLength();

}  // namespace clipwerk::platform
