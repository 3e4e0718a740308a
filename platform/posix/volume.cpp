#include "platform/volume.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>

#include "platform/last_error.h"

namespace clipwerk::platform {

namespace {
struct HookSlot {
    std::mutex lock;
    std::shared_ptr<VolumeSpaceHook> hook;
};

// Never destroyed: a worker may ask for the free space while exit() runs the destructors.
HookSlot& TheSlot() {
    static auto* slot = new HookSlot;
    return *slot;
}

std::shared_ptr<VolumeSpaceHook> CurrentHook() {
    HookSlot& slot = TheSlot();
    std::lock_guard<std::mutex> guard(slot.lock);
    return slot.hook;
}
}  // namespace

bool QueryVolumeSpace(const std::string& path, VolumeSpace* space) {
    if (auto hook = CurrentHook()) {
        return (*hook)(path, space);
    }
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

void SetVolumeSpaceHook(VolumeSpaceHook hook) {
    HookSlot& slot = TheSlot();
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.hook = hook ? std::make_shared<VolumeSpaceHook>(std::move(hook)) : nullptr;
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        return {};
    }
    return buffer;
}

}  // namespace clipwerk::platform
