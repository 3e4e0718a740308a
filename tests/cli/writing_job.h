// Another job as the command's tests meet it: a file held as a job writing it holds it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace clipwerk::test {

// Holds `path` as a job writing it does: open for writing, with the share-mode lock.
class WritingJob {
public:
    explicit WritingJob(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x7FFFFFFFFFFFFFF0;
        lock.l_len = 1;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    ~WritingJob() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

}  // namespace clipwerk::test
