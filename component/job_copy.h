// What the copies of one job share: the buffer that carries every batch of every output. Made
// at the job's first copy and dropped when the job is cleaned up, so that a piece costs no
// pipe of its own.
#pragma once

#include <memory>

#include "platform/transfer_buffer.h"

namespace clipwerk::component {

struct JobCopy {
    std::unique_ptr<platform::TransferBuffer> buffer;
    void Release() { buffer.reset(); }
};

}  // namespace clipwerk::component
