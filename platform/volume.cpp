#include "platform/volume.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>

#include "platform/last_error.h"

namespace clipwerk::platform {

namespace {
std::mutex g_hookLock;
std::shared_ptr<VolumeSpaceHook> g_hook;

std::shared_ptr<VolumeSpaceHook> CurrentHook() {
    std::lock_guard<std::mutex> guard(g_hookLock);
    return g_hook;
}
}  // namespace

bool QueryVolumeSpace(const std::string& path, VolumeSpace* space) {
    if (auto hook = CurrentHook()) {
        return (*hook)(path, space);
    }
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) {
        SetLastError(errno);
        return false;
    }
    space->availableToUser = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    space->total = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    space->free = static_cast<uint64_t>(info.f_bfree) * info.f_frsize;
    return true;
}

void SetVolumeSpaceHook(VolumeSpaceHook hook) {
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_hook = hook ? std::make_shared<VolumeSpaceHook>(std::move(hook)) : nullptr;
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        return {};
    }
    return buffer;
}

}  // namespace clipwerk::platform
