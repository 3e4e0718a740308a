#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/last_error.h"
#include "platform/volume.h"
#include "platform/volume_system.h"

namespace clipwerk::platform {

bool QuerySystemVolumeSpace(const std::string& path, VolumeSpace* space) {
    // statfs rather than statvfs: a job asks once per second of audio, and the C library's
    // statvfs costs half as much again for mount flags that are not needed here.
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) {
        SetLastError(errno);
        return false;
    }
    const auto block = static_cast<uint64_t>(info.f_frsize > 0 ? info.f_frsize : info.f_bsize);
    space->availableToUser = static_cast<uint64_t>(info.f_bavail) * block;
    space->total = static_cast<uint64_t>(info.f_blocks) * block;
    space->free = static_cast<uint64_t>(info.f_bfree) * block;
    return true;
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        return {};
    }
    return buffer;
}

}  // namespace clipwerk::platform
