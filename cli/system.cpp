#include "cli/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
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

void OnStopSignal(int number) {
    g_stopSignal = number;
    if (g_wakePipe[1] >= 0) {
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

void WaitReadable(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
    const int count = g_wakePipe[0] >= 0 ? 2 : 1;
    if (poll(fds, count, timeoutMs) > 0 && count == 2 && (fds[1].revents & POLLIN) != 0) {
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
    if (error || mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    return pattern;
}

std::string LibraryDir() {
    Dl_info info{};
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
    return strerror_r(code, buffer, sizeof buffer);
}

bool CanRead(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool CanWriteInto(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

}  // namespace clipwerk::cli::sys
