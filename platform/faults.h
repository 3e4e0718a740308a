// Test seam: makes the N-th file operation after Arm() fail, so that tests reach every failure
// path of the component. Operations counted: open, read, write, seek, truncate, size, flush.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/error_kind.h"

namespace clipwerk::platform::faults {

enum class Kind {
    kFail,        // the operation fails with the given error and does nothing
    kShortWrite,  // a write stores half of its bytes, then fails with the given error
};

// Counts operations from 1 again; operation number `n` meets the fault (0 injects nothing).
void Arm(uint64_t n, Kind kind, int error);
// As Arm(), with the system's own code for `error`, so that one test reads alike on every
// backend.
void Arm(uint64_t n, Kind kind, ErrorKind error);
void Disarm();
// Operations counted since the last Arm() or Disarm().
uint64_t Count();

// Called by the file layer: true when this operation must fail; *kind tells how.
bool Hit(Kind* kind, int* error);
// As Hit(), with the error left as the last error when the operation must fail.
bool Inject(Kind* kind);

// What the seam does to a write of `size` bytes, asked once before the backend writes: it goes
// through whole (limit = size); it fails with nothing written (fail); or half of it lands and
// then it fails with `error` (shortened, limit = size / 2). The last error is left as Inject()
// leaves it.
struct WritePlan {
    bool fail = false;
    bool shortened = false;
    int error = 0;
    size_t limit = 0;
};
WritePlan PlanWrite(size_t size);

}  // namespace clipwerk::platform::faults
