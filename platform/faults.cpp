/*
 * One shared counter numbers the file operations, and the one whose number equals the armed target
 * gets the stored kind and error. Hit() decides, Inject() also sets the last error, and
 * PlanWrite() turns the outcome into a byte limit.
 */
#include "platform/faults.h"

#include <atomic>

#include "platform/last_error.h"

namespace clipwerk::platform::faults {

namespace {
std::atomic<uint64_t> g_count{0};
std::atomic<uint64_t> g_target{0};
std::atomic<int> g_kind{0};
std::atomic<int> g_error{0};
}  // namespace

void Arm(uint64_t n, Kind kind, int error) {
    // Zero first and n last, so an operation that reads the target in between finds nothing armed.
    g_target.store(0);
    g_count.store(0);
    g_kind.store(static_cast<int>(kind));
    g_error.store(error);
    g_target.store(n);
}

void Arm(uint64_t n, Kind kind, ErrorKind error) { Arm(n, kind, NativeError(error)); }

void Disarm() {
    g_target.store(0);
    g_count.store(0);
}

uint64_t Count() { return g_count.load(); }

bool Hit(Kind* kind, int* error) {
    // Counts even while disarmed; the atomic increment keeps concurrent operations from sharing a
    // number.
    const uint64_t number = g_count.fetch_add(1) + 1;
    const uint64_t target = g_target.load();
    if (target == 0 || number != target) {
        return false;
    }
    *kind = static_cast<Kind>(g_kind.load());
    *error = g_error.load();
    return true;
}

bool Inject(Kind* kind) {
    int error = 0;
    if (!Hit(kind, &error)) {
        return false;
    }
    SetLastError(error);
    return true;
}

WritePlan PlanWrite(size_t size) {
    WritePlan plan;
    Kind kind;
    const bool injected = Inject(&kind);
    plan.fail = injected && kind == Kind::kFail;
    plan.shortened = injected && !plan.fail;
    plan.error = injected ? GetLastError() : 0;
    // Halving rounds down: 5 bytes give 2, 1 byte gives 0.
    plan.limit = plan.shortened ? size / 2 : size;
    return plan;
}

}  // namespace clipwerk::platform::faults
