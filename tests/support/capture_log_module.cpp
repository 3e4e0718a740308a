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
    if (format == nullptr) {
        return;
    }
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    vsnprintf(text.data(), text.size(), format, args);
    text.resize(text.size() - 1);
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
