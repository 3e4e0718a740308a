// Batches on Windows always travel through memory: the system has no call that moves a file's
// bytes into another without passing them through the process (about 1 MiB a batch is what the
// component asks for).
#include "platform/transfer_buffer.h"

#include <windows.h>
// <windows.h> names a macro after the member that fills the batch from memory.
#undef FillMemory

#include <algorithm>
#include <new>
#include <vector>

#include "platform/faults.h"
#include "platform/last_error.h"

namespace clipwerk::platform {

namespace {

// The most bytes one ReadFile() or WriteFile() is asked for.
constexpr size_t kMaxChunk = 1u << 30;

HANDLE AsHandle(NativeFile native) { return reinterpret_cast<HANDLE>(native); }

bool Fail(DWORD error) {
    SetLastError(static_cast<int>(error));
    return false;
}

}  // namespace

TransferBuffer::~TransferBuffer() = default;

bool TransferBuffer::Open(size_t capacity, bool /*throughMemory*/) {
    memory_.reset();
    held_ = 0;
    capacity_ = capacity > 0 ? capacity : 1;
    return UseMemory() || Fail(ERROR_NOT_ENOUGH_MEMORY);
}

// Without memory the buffer holds nothing: every later fill fails.
bool TransferBuffer::UseMemory() {
    if (memory_ == nullptr) {
        memory_.reset(new (std::nothrow) unsigned char[capacity_]);
    }
    if (memory_ == nullptr) {
        capacity_ = 0;
    }
    return memory_ != nullptr;
}

bool TransferBuffer::Fill(File& source, size_t size, size_t* got, bool* atEnd) {
    *got = 0;
    *atEnd = false;
    faults::Kind kind;
    if (faults::Inject(&kind)) {
        return false;
    }
    if (capacity_ == 0) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    return FillMemory(source.native_, std::min(size, capacity_ - held_), got, atEnd);
}

bool TransferBuffer::FillMemory(NativeFile file, size_t size, size_t* got, bool* atEnd) {
    while (*got < size) {
        const DWORD ask = static_cast<DWORD>(std::min(size - *got, kMaxChunk));
        DWORD n = 0;
        if (!::ReadFile(AsHandle(file), memory_.get() + held_, ask, &n, nullptr)) {
            return Fail(::GetLastError());
        }
        if (n == 0) {
            *atEnd = true;
            return true;
        }
        *got += n;
        held_ += n;
    }
    return true;
}

// The batch is written as any buffer is: the file's own write carries the fault seam, the trace
// and the check that every byte was stored.
bool TransferBuffer::Drain(File& destination) {
    const bool written = destination.Write(memory_.get(), held_);
    Discard();
    return written;
}

void TransferBuffer::Discard() { held_ = 0; }

}  // namespace clipwerk::platform
