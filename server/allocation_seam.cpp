/*
 * Counts down atomically, so that one call takes the step from 1 to 0: after Arm(2), Hit() gives
 * false, true, then false.
 */
#include "server/allocation_seam.h"

#include <atomic>

namespace clipwerk::server::allocation_seam {

namespace {
std::atomic<int> g_countdown{0};
}

void Arm(int n) { g_countdown = n; }

bool Hit() {
    int left = g_countdown.load();
    while (left > 0 && !g_countdown.compare_exchange_weak(left, left - 1)) {
    }
    return left == 1;
}

}  // namespace clipwerk::server::allocation_seam
