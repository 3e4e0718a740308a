#include "component/held_files.h"

#include <new>
#include <utility>

namespace clipwerk::component {

bool HeldFiles::Hold(platform::File& file) {
    if (files_ == nullptr) {
        files_.reset(new (std::nothrow) platform::File[kLimit]);
    }
    if (files_ == nullptr || count_ == kLimit) {
        return false;
    }
    files_[count_++] = std::move(file);
    return true;
}

// A held file was flushed before it was held; closing it reports nothing new.
void HeldFiles::Release() {
    for (size_t i = 0; i < count_; ++i) {
        files_[i].Close();
    }
    count_ = 0;
}

}  // namespace clipwerk::component
