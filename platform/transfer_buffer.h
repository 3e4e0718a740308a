// A batch of bytes on its way from one file to another. Where the system allows, the batch
// waits in a kernel pipe (splice), so that the bytes never pass through this process's memory;
// otherwise a memory buffer of the same size carries it. Either way a batch is read from the
// source's position and written at the destination's position, and both positions move.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/file.h"

namespace clipwerk::platform {

class TransferBuffer {
public:
    TransferBuffer() = default;
    ~TransferBuffer();
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    // Prepares room for batches of up to `capacity` bytes, in a pipe unless `throughMemory`;
    // false (no memory) when there is none.
    bool Open(size_t capacity, bool throughMemory = false);
    size_t Capacity() const { return capacity_; }
    bool UsesPipe() const { return pipe_[0] != kNoNativeFile; }
    size_t Held() const { return held_; }

    // Reads up to `size` bytes (at most Capacity() less what is held) behind the held ones.
    // *atEnd tells that the source ended before `size` bytes arrived. One read for the fault
    // seam.
    bool Fill(File& source, size_t size, size_t* got, bool* atEnd);
    // Writes every held byte to the destination, or fails: a short write is an error (the
    // bytes not written are dropped). One write for the fault seam.
    bool Drain(File& destination);
    // Drops the held bytes unwritten.
    void Discard();

private:
    bool OpenPipe();
    bool FillPipe(NativeFile fd, size_t size, size_t* got, bool* atEnd);
    bool FillMemory(NativeFile fd, size_t size, size_t* got, bool* atEnd);
    // *landed counts the bytes that reached the destination, also when it fails.
    bool DrainPipe(NativeFile fd, size_t size, size_t* landed);
    bool DrainMemory(NativeFile fd, size_t size);
    bool MovePipeToMemory();
    bool UseMemory();
    void ClosePipe();

    size_t capacity_ = 0;
    size_t held_ = 0;
    NativeFile pipe_[2] = {kNoNativeFile, kNoNativeFile};
    std::unique_ptr<unsigned char[]> memory_;
};

}  // namespace clipwerk::platform
