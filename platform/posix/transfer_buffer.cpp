#include "platform/transfer_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/fs_trace.h"
#include "platform/last_error.h"

namespace clipwerk::platform {

namespace {

constexpr unsigned kSpliceFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;

bool Fail(int error) {
    SetLastError(error);
    return false;
}

// The bytes now at [at, at + count) of the file open as `fd`, read through a descriptor of
// its own, since a destination may be open for writing only. Empty when they cannot be read.
std::vector<uint8_t> ReadBack(NativeFile fd, uint64_t at, size_t count) {
    std::vector<uint8_t> bytes(count);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    size_t got = 0;
    while (reader >= 0 && got < count) {
        const ssize_t n =
            ::pread(reader, bytes.data() + got, count - got, static_cast<off_t>(at + got));
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    if (reader >= 0) {
        ::close(reader);
    }
    bytes.resize(got);
    return bytes;
}

size_t PageSize() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<size_t>(page) : 4096;
}

}  // namespace

TransferBuffer::~TransferBuffer() { ClosePipe(); }

bool TransferBuffer::Open(size_t capacity, bool throughMemory) {
    ClosePipe();
    memory_.reset();
    held_ = 0;
    capacity_ = capacity > 0 ? capacity : 1;
    return (!throughMemory && OpenPipe()) || UseMemory() || Fail(ENOMEM);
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

// A batch read from any offset spans one page more than its length, and the pipe holds one
// page per slot; a pipe that cannot be made that large is not used.
bool TransferBuffer::OpenPipe() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return false;
    }
    const size_t wanted = capacity_ + PageSize();
    const int size = wanted <= 0x7FFFFFFF ? ::fcntl(pipe_[1], F_SETPIPE_SZ, int(wanted)) : -1;
    if (size < 0 || static_cast<size_t>(size) < wanted) {
        ClosePipe();
        return false;
    }
    return true;
}

void TransferBuffer::ClosePipe() {
    for (int& end : pipe_) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
}

bool TransferBuffer::Fill(File& source, size_t size, size_t* got, bool* atEnd) {
    *got = 0;
    *atEnd = false;
    faults::Kind kind;
    if (faults::Inject(&kind)) {
        return false;
    }
    if (capacity_ == 0) {
        return Fail(ENOMEM);
    }
    if (size > capacity_ - held_) {
        size = capacity_ - held_;
    }
    return UsesPipe() ? FillPipe(source.native_, size, got, atEnd)
                      : FillMemory(source.native_, size, got, atEnd);
}

bool TransferBuffer::FillPipe(NativeFile fd, size_t size, size_t* got, bool* atEnd) {
    while (*got < size) {
        const ssize_t n = ::splice(fd, nullptr, pipe_[1], nullptr, size - *got, kSpliceFlags);
        if (n > 0) {
            *got += static_cast<size_t>(n);
            held_ += static_cast<size_t>(n);
        } else if (n == 0) {
            *atEnd = true;
            return true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN && *got > 0) {
            return true;  // the pipe is full: the batch is what arrived
        } else if (errno == EINVAL && held_ == 0 && MovePipeToMemory()) {
            // This file system cannot splice: carry the bytes through memory from now on.
            return FillMemory(fd, size, got, atEnd);
        } else {
            return Fail(errno);
        }
    }
    return true;
}

bool TransferBuffer::FillMemory(NativeFile fd, size_t size, size_t* got, bool* atEnd) {
    while (*got < size) {
        const ssize_t n = ::read(fd, memory_.get() + held_, size - *got);
        if (n > 0) {
            *got += static_cast<size_t>(n);
            held_ += static_cast<size_t>(n);
        } else if (n == 0) {
            *atEnd = true;
            return true;
        } else if (errno != EINTR) {
            return Fail(errno);
        }
    }
    return true;
}

bool TransferBuffer::Drain(File& destination) {
    const faults::WritePlan plan = faults::PlanWrite(held_);
    if (plan.fail) {
        Discard();
        return false;
    }
    const size_t limit = plan.limit;
    const bool traced = fs_trace::Active();
    const off_t at = traced ? ::lseek(destination.native_, 0, SEEK_CUR) : 0;
    const bool spliced = UsesPipe();
    if (traced && !spliced) {
        fs_trace::RecordWrite(destination.path_, static_cast<uint64_t>(at), memory_.get(), limit);
    }
    size_t landed = 0;
    const bool written = spliced ? DrainPipe(destination.native_, limit, &landed)
                                 : DrainMemory(destination.native_, limit);
    const int error = GetLastError();
    // Spliced bytes never pass through this process: the trace records what landed, read back.
    if (traced && spliced && at >= 0) {
        const std::vector<uint8_t> bytes =
            ReadBack(destination.native_, static_cast<uint64_t>(at), landed);
        fs_trace::RecordWrite(destination.path_, static_cast<uint64_t>(at), bytes.data(),
                              bytes.size());
    }
    Discard();
    if (plan.shortened) {
        return Fail(plan.error);
    }
    return written || Fail(error);
}

bool TransferBuffer::DrainPipe(NativeFile fd, size_t size, size_t* landed) {
    size_t& done = *landed;
    while (done < size) {
        const ssize_t n = ::splice(pipe_[0], nullptr, fd, nullptr, size - done, kSpliceFlags);
        if (n > 0) {
            done += static_cast<size_t>(n);
            held_ -= static_cast<size_t>(n);
        } else if (n == 0) {
            return Fail(EIO);  // the pipe lost bytes it was holding
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EINVAL && done == 0 && MovePipeToMemory()) {
            const bool written = DrainMemory(fd, size);
            done = written ? size : 0;
            return written;
        } else {
            return Fail(errno);
        }
    }
    return true;
}

bool TransferBuffer::DrainMemory(NativeFile fd, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, memory_.get() + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            return Fail(EIO);  // a file that takes no bytes would be written for ever
        } else if (errno != EINTR) {
            return Fail(errno);
        }
    }
    held_ -= size;
    return true;
}

// Leaves the pipe for a memory buffer, taking the held bytes along.
bool TransferBuffer::MovePipeToMemory() {
    if (!UseMemory()) {
        errno = ENOMEM;
        return false;
    }
    size_t moved = 0;
    while (moved < held_) {
        const ssize_t n = ::read(pipe_[0], memory_.get() + moved, held_ - moved);
        if (n > 0) {
            moved += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            errno = n < 0 ? errno : EIO;
            return false;
        }
    }
    ClosePipe();
    return true;
}

// A pipe still holding bytes is replaced by an empty one.
void TransferBuffer::Discard() {
    if (held_ > 0 && pipe_[0] >= 0) {
        ClosePipe();
        if (!OpenPipe()) {
            UseMemory();
        }
    }
    held_ = 0;
}

}  // namespace clipwerk::platform
