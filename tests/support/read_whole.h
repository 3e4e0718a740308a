// A whole file read in one go: ReadFile (wave_builder.h) goes byte by byte, which under a
// sanitizer costs a second for every few megabytes, and the race tests read many of them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/wave_builder.h"

namespace clipwerk::test {

// Empty when the file cannot be opened.
inline Bytes ReadWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return {};
    }
    Bytes bytes(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // A file that shrank while it was read is what it is now.
    bytes.resize(got);
    return bytes;
}

}  // namespace clipwerk::test
