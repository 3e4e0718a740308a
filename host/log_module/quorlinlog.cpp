// The log module: formats each message with its arguments and appends it as one line (time,
// process and thread id, text) to the file named by QUORLIN_LOG_FILE, or to standard error.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;

#ifdef _WIN32
long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }
long ThreadId() { return static_cast<long>(GetCurrentThreadId()); }
bool LocalTime(time_t seconds, tm* local) { return localtime_s(local, &seconds) == 0; }
#else
long ProcessId() { return static_cast<long>(getpid()); }
long ThreadId() { return static_cast<long>(syscall(SYS_gettid)); }
bool LocalTime(time_t seconds, tm* local) { return localtime_r(&seconds, local) != nullptr; }
#endif

std::string Stamp() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds);
    tm local{};
    char text[64] = "";
    size_t length = 0;
    if (LocalTime(static_cast<time_t>(seconds.count()), &local)) {
        length = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    }
    char line[128];
    snprintf(line, sizeof line, "%.*s.%03ld [%ld:%ld] ", static_cast<int>(length), text,
             static_cast<long>(millis.count()), ProcessId(), ThreadId());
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

#ifdef _WIN32
void WriteAll(HANDLE file, const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        DWORD written = 0;
        if (!WriteFile(file, line.data() + done, static_cast<DWORD>(line.size() - done), &written,
                       nullptr) ||
            written == 0) {
            return;
        }
        done += written;
    }
}

// The file's name is read wide, so that any name the system can hold works.
void WriteLine(const std::string& line) {
    const wchar_t* path = _wgetenv(L"QUORLIN_LOG_FILE");
    if (path == nullptr || *path == L'\0') {
        WriteAll(GetStdHandle(STD_ERROR_HANDLE), line);
        return;
    }
    // Append access: each write lands at the end, so lines from other processes never mix.
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        WriteAll(file, line);
        CloseHandle(file);
    }
}
#define QUORLIN_EXPORT __declspec(dllexport)
#else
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

void WriteLine(const std::string& line) {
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
#define QUORLIN_EXPORT __attribute__((visibility("default")))
#endif

}  // namespace

extern "C" QUORLIN_EXPORT void vquorlinlog(const char* format, va_list args) {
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
    WriteLine(line);
}
