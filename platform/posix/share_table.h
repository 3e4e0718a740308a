// The process-wide table of open files, keyed by device and inode, that stands in for share
// modes: an open that conflicts with a live handle's share mode fails with EBUSY.
#pragma once

#include <cstdint>

namespace clipwerk::platform::share_table {

struct Key {
    uint64_t device;
    uint64_t inode;
};

// Returns the new entry's id, or 0 when the open conflicts with a live handle.
uint64_t Acquire(Key key, bool reads, bool writes, bool sharesRead);
void Release(uint64_t id);

}  // namespace clipwerk::platform::share_table
