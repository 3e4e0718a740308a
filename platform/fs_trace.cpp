/*
 * Keeps one process-wide recorder under a mutex and passes it each recorded event; an atomic flag
 * keeps the cost low while none is set.
 */
#include "platform/fs_trace.h"

#include <atomic>
#include <mutex>

namespace clipwerk::platform::fs_trace {

namespace {
std::atomic<bool> g_active{false};

// Never destroyed: a worker may record while the process exits.
std::mutex& Lock() {
    static auto* lock = new std::mutex;
    return *lock;
}
Recorder& Current() {
    static auto* recorder = new Recorder;
    return *recorder;
}
}  // namespace

void Start(Recorder recorder) {
    std::lock_guard<std::mutex> guard(Lock());
    Current() = std::move(recorder);
    g_active = true;
}

void Stop() {
    std::lock_guard<std::mutex> guard(Lock());
    g_active = false;
    Current() = nullptr;
}

bool Active() { return g_active; }

// The recorder runs with the lock held, so it must not call Start, Stop or Record itself.
void Record(const Event& event) {
    if (!g_active) {
        return;
    }
    std::lock_guard<std::mutex> guard(Lock());
    // Stop may have run between the flag test and the lock.
    if (Current()) {
        Current()(event);
    }
}

void RecordWrite(const std::string& path, uint64_t at, const uint8_t* bytes, size_t count) {
    if (Active() && count > 0) {
        Record(Event{Op::kWrite, path, at, std::vector<uint8_t>(bytes, bytes + count), "", false});
    }
}

}  // namespace clipwerk::platform::fs_trace
