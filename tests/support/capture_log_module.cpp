// A log module for the tests: appends "format<TAB>formatted text" for every message to the file
// named by CLIPWERK_CAPTURE_LOG, one line each, safe to enter from several threads.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {
std::mutex g_lock;
}

extern "C" __attribute__((visibility("default"))) void vquorlinlog(const char* format,
                                                                    va_list args) {
    char text[4096];
    vsnprintf(text, sizeof text, format, args);
    std::string line = std::string(format) + "\t" + text + "\n";
    std::lock_guard<std::mutex> guard(g_lock);
    const char* path = getenv("CLIPWERK_CAPTURE_LOG");
    if (path == nullptr) {
        return;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = write(fd, line.data(), line.size());
        close(fd);
    }
}
