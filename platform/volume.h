// The free space of a path's volume and the current directory, with the test seam that lets
// tests decide what a volume reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace clipwerk::platform {

struct VolumeSpace {
    uint64_t availableToUser = 0;  // what an unprivileged user may still write
    uint64_t total = 0;
    uint64_t free = 0;
};

// False, with GetLastError() set, when the volume of `path` cannot be asked.
bool QueryVolumeSpace(const std::string& path, VolumeSpace* space);

// Benchmark seam: when $CLIPWERK_VOLUME_TRACE names a file when the first query is made, every
// query that reaches the system appends one line to it ("query PATH"), so that the queries of
// a job can be counted from outside, also under Wine.
//
// Test seam: while set, QueryVolumeSpace asks the hook instead of the system. The hook returns
// false (and sets the error with SetLastError) to make the query fail.
using VolumeSpaceHook = std::function<bool(const std::string& path, VolumeSpace* space)>;
void SetVolumeSpaceHook(VolumeSpaceHook hook);

// The current directory, or an empty string when it cannot be read.
std::string CurrentDirectory();

}  // namespace clipwerk::platform
