// Reads at file offsets over a ByteSource, which only moves by distances: for the walks over
// what lies behind the audio, which jump from chunk to chunk. It keeps the first failure, so
// that a walk that gives up on one read does not pass for one that read all it needed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wave/byte_source.h"

namespace clipwerk::wave {

class PositionedReader {
public:
    // The source must stand at `position`.
    PositionedReader(ByteSource& source, uint64_t position)
        : source_(source), position_(position) {}

    bool MoveTo(uint64_t offset) {
        uint64_t now = 0;
        if (!source_.Skip(static_cast<int64_t>(offset - position_), &now)) {
            return Failed();
        }
        position_ = now;
        return true;
    }

    // Reads `size` bytes at `offset`; *complete tells whether all of them arrived.
    bool ReadAt(uint64_t offset, void* buffer, size_t size, bool* complete) {
        if (!MoveTo(offset)) {
            return false;
        }
        size_t got = 0;
        if (!source_.Read(buffer, size, &got)) {
            return Failed();
        }
        position_ += got;
        *complete = got == size;
        return true;
    }

    int LastError() const { return source_.LastError(); }
    bool failed() const { return failed_; }
    int firstError() const { return firstError_; }

private:
    bool Failed() {
        if (!failed_) {
            failed_ = true;
            firstError_ = source_.LastError();
        }
        return false;
    }

    ByteSource& source_;
    uint64_t position_;
    bool failed_ = false;
    int firstError_ = 0;
};

// Chunk ids are four printable ASCII characters.
inline bool PrintableId(const uint8_t* id) {
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

}  // namespace clipwerk::wave
