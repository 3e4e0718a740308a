// Files a job keeps open after it has written them, so that no other job (in this process or
// another) can replace them before the job's last step. At most a fixed number are held, so
// that a job of thousands of pieces does not run out of descriptors: the ones beyond are
// closed at once.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/file.h"

namespace clipwerk::component {

class HeldFiles {
public:
    static constexpr size_t kLimit = 256;

    // Takes the open handle over, leaving `file` closed; false (file unchanged) when no room
    // is left.
    bool Hold(platform::File& file);
    // Closes every held file.
    void Release();

private:
    std::unique_ptr<platform::File[]> files_;
    size_t count_ = 0;
};

}  // namespace clipwerk::component
