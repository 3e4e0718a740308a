/*
 * Keeps one transfer buffer between calls and replaces it when another capacity is asked for.
 */
#include "component/job_copy.h"

#include <new>

#include "platform/transfer_buffer.h"

namespace clipwerk::component {

JobCopy::JobCopy() = default;
// Defined here because deleting the buffer needs TransferBuffer complete, which job_copy.h only
// declares.
JobCopy::~JobCopy() = default;

platform::TransferBuffer* JobCopy::For(size_t capacity) {
    if (buffer_ && buffer_->Capacity() == capacity) {
        return buffer_.get();
    }
    buffer_.reset(new (std::nothrow) platform::TransferBuffer);
    if (buffer_ && !buffer_->Open(capacity)) {
        buffer_.reset();
    }
    return buffer_.get();
}

void JobCopy::Release() { buffer_.reset(); }

}  // namespace clipwerk::component
