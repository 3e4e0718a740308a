/*
 * Serves reads from a byte span through one shared position, which Skip may leave beyond the end;
 * Read then delivers zero bytes and still succeeds.
 */
#include "wave/byte_source.h"

#include <cstring>

#include "platform/error_kind.h"

namespace clipwerk::wave {

bool MemoryByteSource::Read(void* buffer, size_t size, size_t* got) {
    const uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    *got = static_cast<size_t>(available < size ? available : size);
    if (*got > 0) {
        std::memcpy(buffer, bytes_.data() + position_, *got);
    }
    position_ += *got;
    return true;
}

bool MemoryByteSource::Skip(int64_t distance, uint64_t* position) {
    if (distance < 0 && static_cast<uint64_t>(-distance) > position_) {
        error_ = platform::NativeError(platform::ErrorKind::kInvalid);
        return false;
    }
    // A negative distance wraps modulo 2^64, so the addition subtracts: position 10 and distance
    // -1 give 9.
    position_ += static_cast<uint64_t>(distance);
    *position = position_;
    return true;
}

bool MemoryByteSource::Size(uint64_t* size) {
    *size = bytes_.size();
    return true;
}

}  // namespace clipwerk::wave
