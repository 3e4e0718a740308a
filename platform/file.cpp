// What every backend's file handle shares: its lifetime (a handle is moved with its share entry
// and its name, and closed when it goes), and whether two names lead to one existing file.
#include "platform/file.h"

#include <utility>

#include "platform/file_identity.h"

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

// One existing file under both names: both identities exist and are equal.
bool SameFile(const std::string& a, const std::string& b) {
    FileIdentity first;
    FileIdentity second;
    return IdentifyFile(a, &first) && first.exists && IdentifyFile(b, &second) && second.exists &&
           first == second;
}

}  // namespace clipwerk::platform
