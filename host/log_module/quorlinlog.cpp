// The log module: formats each message with its arguments and appends it as one line (time,
// process and thread id, text) to the file named by QUORLIN_LOG_FILE, or to standard error.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;

std::string Stamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[64];
    const size_t length = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    char line[128];
    snprintf(line, sizeof line, "%.*s.%03ld [%ld:%ld] ", static_cast<int>(length), text,
             now.tv_nsec / 1000000, static_cast<long>(getpid()),
             static_cast<long>(syscall(SYS_gettid)));
    return line;
}

std::string Format(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        return format;
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

void WriteAll(int fd, const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno != EINTR) {
            return;
        }
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void vquorlinlog(const char* format,
                                                                   va_list args) {
    if (format == nullptr) {
        return;
    }
    std::string line = Stamp() + Format(format, args);
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    line += '\n';
    std::lock_guard<std::mutex> guard(g_lock);
    const char* path = getenv("QUORLIN_LOG_FILE");
    if (path == nullptr || *path == '\0') {
        WriteAll(STDERR_FILENO, line);
        return;
    }
    // One write per line on an O_APPEND descriptor, so lines from other processes never mix.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        WriteAll(fd, line);
        close(fd);
    }
}
