// What every backend's file handle shares: its lifetime. A handle is moved with its share entry
// and its name, and closed when it goes.
#include "platform/file.h"

#include <utility>

namespace clipwerk::platform {

File::~File() { Close(); }

File::File(File&& other) noexcept
    : native_(std::exchange(other.native_, kNoNativeFile)),
      id_(std::exchange(other.id_, 0)),
      path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        native_ = std::exchange(other.native_, kNoNativeFile);
        id_ = std::exchange(other.id_, 0);
        path_ = std::move(other.path_);
    }
    return *this;
}

}  // namespace clipwerk::platform
