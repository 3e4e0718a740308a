// The test seam of the free-space query, the same for every backend: a hook set by a test
// answers before the system is asked.
#include "platform/volume.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/volume_system.h"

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
// Read once: the environment of a running job is not asked again for every query.
void TraceQuery(const std::string& path) {
    static const char* const trace = std::getenv("CLIPWERK_VOLUME_TRACE");
    if (trace == nullptr || *trace == '\0') {
        return;
    }
    if (std::FILE* out = std::fopen(trace, "a")) {
        std::fprintf(out, "query %s\n", path.c_str());
        std::fclose(out);
    }
}
}  // namespace

bool QueryVolumeSpace(const std::string& path, VolumeSpace* space) {
    if (auto hook = CurrentHook()) {
        return (*hook)(path, space);
    }
    TraceQuery(path);
    return QuerySystemVolumeSpace(path, space);
}

void SetVolumeSpaceHook(VolumeSpaceHook hook) {
    HookSlot& slot = TheSlot();
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.hook = hook ? std::make_shared<VolumeSpaceHook>(std::move(hook)) : nullptr;
}

}  // namespace clipwerk::platform
