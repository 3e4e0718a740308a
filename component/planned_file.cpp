/*
 * Takes a snapshot of a file's size and header, compares the file with it later, and can put back
 * a saved tail. Take() has to come first: the position and size it stores decide how much
 * Matches() compares and where the tail of SaveTail() ends. RestoreTail() in turn needs a tail
 * that SaveTail() kept.
 */
#include "component/planned_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/last_error.h"

namespace clipwerk::component {

namespace {
bool ReadExactly(platform::File& file, uint64_t position, uint8_t* bytes, uint32_t count) {
    size_t got = 0;
    if (!file.Seek(position) || !file.Read(bytes, count, &got)) {
        return false;
    }
    // A read that succeeds but comes short gets its own error here, so callers find a reason for
    // the failure.
    if (got != count) {
        platform::SetLastErrorKind(platform::ErrorKind::kIo);
        return false;
    }
    return true;
}
}  // namespace

bool ReadHeaderBytes(platform::File& file, uint32_t dataPos, uint8_t* head, uint8_t* chunk) {
    if (!ReadExactly(file, 0, head, std::min(dataPos, kHeadBytes))) {
        return false;
    }
    // The test also keeps the unsigned subtraction from wrapping when the audio begins before byte
    // 8.
    return dataPos < kChunkHeaderBytes ||
           ReadExactly(file, dataPos - kChunkHeaderBytes, chunk, kChunkHeaderBytes);
}

bool PlannedFile::ReadHeader(platform::File& file, uint8_t* head, uint8_t* chunk) const {
    return ReadHeaderBytes(file, dataPos_, head, chunk);
}

bool PlannedFile::Take(platform::File& file, uint32_t dataPos) {
    dataPos_ = dataPos;
    return file.Size(&size_) && ReadHeader(file, head_, chunk_);
}

// Copies the snapshot's size bytes over those just read, so the later comparison cannot differ
// there. With audio at 44 these are head bytes 4-7 and 40-43, and chunk bytes 4-7. With audio at
// 5000 the data size lies beyond the 4096 head bytes, and only `chunk` holds it.
void PlannedFile::MaskSizes(uint8_t* head, uint8_t* chunk) const {
    constexpr uint32_t kRiffSizePos = 4;
    const uint32_t headBytes = std::min(dataPos_, kHeadBytes);
    for (uint32_t i = kRiffSizePos; i < kRiffSizePos + 4 && i < headBytes; ++i) {
        head[i] = head_[i];
    }
    // The data size is the last 4 bytes in front of the audio.
    for (uint32_t i = dataPos_ >= 4 ? dataPos_ - 4 : 0; i < dataPos_ && i < headBytes; ++i) {
        head[i] = head_[i];
    }
    for (uint32_t i = 4; i < kChunkHeaderBytes; ++i) {
        chunk[i] = chunk_[i];
    }
}

bool PlannedFile::Matches(platform::File& file, uint64_t size, bool* same,
                          bool sizesWritten) const {
    *same = false;
    uint64_t now = 0;
    if (!file.Size(&now)) {
        return false;
    }
    // Compared with the caller's `size`, not size_, since a job may have changed the length
    // itself.
    if (now != size) {
        return true;
    }
    uint8_t head[kHeadBytes] = {};
    uint8_t chunk[kChunkHeaderBytes] = {};
    if (!ReadHeader(file, head, chunk)) {
        return false;
    }
    if (sizesWritten) {
        MaskSizes(head, chunk);
    }
    *same = std::memcmp(head, head_, std::min(dataPos_, kHeadBytes)) == 0 &&
            std::memcmp(chunk, chunk_, sizeof chunk) == 0;
    return true;
}

bool PlannedFile::SaveTail(platform::File& file, uint64_t from) {
    DropTail();
    // The first test keeps the subtraction from wrapping.
    if (from > size_ || size_ - from > kTailLimit) {
        return false;
    }
    const uint32_t count = static_cast<uint32_t>(size_ - from);
    // An empty tail still gets one byte, so that HasTail() tells it from no tail.
    tail_.reset(new (std::nothrow) uint8_t[count > 0 ? count : 1]);
    if (tail_ == nullptr) {
        return false;
    }
    tailFrom_ = from;
    if (count > 0 && !ReadExactly(file, from, tail_.get(), count)) {
        DropTail();
        return false;
    }
    return true;
}

bool PlannedFile::RestoreTail(platform::File& file) const {
    const size_t count = static_cast<size_t>(size_ - tailFrom_);
    return file.Seek(tailFrom_) && (count == 0 || file.Write(tail_.get(), count)) &&
           file.Seek(size_) && file.Truncate();
}

void PlannedFile::DropTail() {
    tail_.reset();
    tailFrom_ = 0;
}

}  // namespace clipwerk::component
