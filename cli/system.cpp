/*
 * Carries out system work for the command on POSIX: stop signals, timed waits, the environment,
 * temporary folders and small reads and patches of files. A stop goes from the signal handler into
 * a flag and, as one byte, into a pipe; WaitReadable polls that pipe beside the caller's
 * descriptor, while StopRequested and StopSignal read the flag. InstallStopHandlers has to run
 * first, or signals keep their former action and a wait watches the caller's descriptor alone.
 * ReadAt and PatchFields open the path anew through OpenRegular and close it before they return,
 * so they share no state.
 */
#include "cli/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "clipwerk/clipwerk.h"

namespace clipwerk::cli::sys {

namespace {

// A lock-free atomic: the signal may arrive on any thread, the library's workers included.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int g_wakePipe[2] = {-1, -1};

// Runs in signal context, so it keeps to a lock-free store and write(). The flag is set before the
// byte goes out, so a waiter woken by the pipe finds it set. A later signal replaces the number of
// an earlier one.
void OnStopSignal(int number) {
    g_stopSignal = number;
    if (g_wakePipe[1] >= 0) {
        // write() may change errno, and the interrupted code may be about to read its own.
        const int saved = errno;
        const char byte = 1;
        // A full pipe already wakes the waiter; nothing more to do.
        [[maybe_unused]] const ssize_t ignored = write(g_wakePipe[1], &byte, 1);
        errno = saved;
    }
}

}  // namespace

void InstallStopHandlers() {
    if (g_wakePipe[0] < 0 && pipe(g_wakePipe) == 0) {
        for (const int fd : g_wakePipe) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            // Both ends must not block: the handler would hang on a full pipe, and the loop that
            // drains it in WaitReadable would never end.
            fcntl(fd, F_SETFL, O_NONBLOCK);
        }
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return g_stopSignal != 0; }

int StopSignal() { return g_stopSignal; }

// The byte is drained here, so a signal cuts short one wait only; callers check StopRequested
// after each return.
void WaitReadable(int fd, std::chrono::microseconds timeout) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
    const nfds_t count = g_wakePipe[0] >= 0 ? 2 : 1;
    // 1,500,000 microseconds become 1 second and 500,000 * 1000 = 500,000,000 nanoseconds.
    const timespec wait{static_cast<time_t>(timeout.count() / 1000000),
                        static_cast<long>(timeout.count() % 1000000 * 1000)};
    if (ppoll(fds, count, &wait, nullptr) > 0 && count == 2 && (fds[1].revents & POLLIN) != 0) {
        char drain[16];
        while (read(g_wakePipe[0], drain, sizeof drain) > 0) {
        }
    }
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool SetEnvironment(const std::string& name, const std::string& value) {
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::string Environment(const std::string& name) {
    const char* value = getenv(name.c_str());
    return value == nullptr ? "" : value;
}

std::string MakeTempDir(const std::string& prefix) {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X in place, so `pattern` then holds the name of the folder made.
    if (error || mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    return pattern;
}

std::string LibraryDir() {
    Dl_info info{};
    // The address of a function of the library leads to the file it was loaded from.
    if (dladdr(reinterpret_cast<void*>(&ClipwerkCreateObject), &info) == 0 ||
        info.dli_fname == nullptr) {
        return "";
    }
    std::error_code error;
    const auto path = std::filesystem::canonical(info.dli_fname, error);
    return error ? "" : path.parent_path().string();
}

std::string ErrorText(int code) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which need not lie in `buffer`.
    return strerror_r(code, buffer, sizeof buffer);
}

namespace {

// Opens a regular file that exists; -1 with *error otherwise. O_NONBLOCK keeps a FIFO from
// blocking the open.
int OpenRegular(const std::string& path, int flags, int* error) {
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        *error = errno;
        close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteWholeAt(int fd, const uint8_t* bytes, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t wrote = pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            // A write of nothing sets no errno, so the caller would report a stale one.
            if (wrote == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
        offset += static_cast<uint64_t>(wrote);
    }
    return true;
}

}  // namespace

bool ReadAt(const std::string& path, uint64_t offset, void* buffer, size_t size, size_t* got,
            int* error) {
    *got = 0;
    const int fd = OpenRegular(path, O_RDONLY, error);
    if (fd < 0) {
        return false;
    }
    // Short reads are continued. The end of the file ends the loop with success, so callers
    // compare *got with `size`.
    while (*got < size) {
        const ssize_t read = pread(fd, static_cast<uint8_t*>(buffer) + *got, size - *got,
                                   static_cast<off_t>(offset + *got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            *error = errno;
            close(fd);
            return false;
        }
        if (read == 0) {
            break;
        }
        *got += static_cast<size_t>(read);
    }
    close(fd);
    return true;
}

bool PatchFields(const std::string& path, const FieldPatch* patches, size_t count, int* error) {
    const int fd = OpenRegular(path, O_RDWR, error);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (size_t i = 0; ok && i < count; ++i) {
        const uint32_t value = patches[i].value;
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                                  uint8_t(value >> 24)};
        ok = WriteWholeAt(fd, bytes, sizeof bytes, patches[i].offset);
    }
    // errno is taken before close(), which may overwrite it; an error of close() counts only when
    // all went well before.
    ok = ok && fsync(fd) == 0;
    if (!ok) {
        *error = errno;
    }
    if (close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    return ok;
}

bool CanRead(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool CanWriteInto(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

}  // namespace clipwerk::cli::sys
