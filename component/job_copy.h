// What the copies of one job share: the buffer that carries every batch of every output. Made
// at the job's first copy and dropped when the job is cleaned up, so that a piece costs no
// pipe of its own.
#pragma once

#include <cstddef>
#include <memory>

namespace clipwerk::platform {
class TransferBuffer;
}  // namespace clipwerk::platform

namespace clipwerk::component {

class JobCopy {
public:
    JobCopy();
    ~JobCopy();
    JobCopy(const JobCopy&) = delete;
    JobCopy& operator=(const JobCopy&) = delete;

    // The buffer for batches of `capacity` bytes, made anew when it has another size or no
    // room; null when none can be made.
    platform::TransferBuffer* For(size_t capacity);
    void Release();

private:
    std::unique_ptr<platform::TransferBuffer> buffer_;
};

}  // namespace clipwerk::component
