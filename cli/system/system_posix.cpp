#include "cli/system/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "clipwerk/clipwerk.h"

namespace clipwerk::cli::sys {

namespace {

// A lock-free atomic: the signal may arrive on any thread, the library's workers included.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int g_wakePipe[2] = {-1, -1};

void OnStopSignal(int number) {
    // The first signal is the one that asked for the stop; a broken pipe met while the command
    // says why it stops does not replace it.
    int none = 0;
    g_stopSignal.compare_exchange_strong(none, number);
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
    // A call that the library's workers were in when the signal came goes on; the main thread's
    // wait (ppoll) still returns, and the wake pipe tells it why.
    action.sa_flags = SA_RESTART;
    sigset_t caught;
    sigemptyset(&caught);
    for (const int number : {SIGINT, SIGTERM, SIGPIPE}) {
        sigaction(number, &action, nullptr);
        sigaddset(&caught, number);
    }
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
        sigaction(SIGHUP, &action, nullptr);
        sigaddset(&caught, SIGHUP);
    }
    // A launcher may leave these blocked, and the mask is inherited across exec: blocked, they
    // would wait until the job has written everything. The library's workers, started later,
    // inherit this thread's mask.
    pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
}

bool StopRequested() { return g_stopSignal != 0; }

int StopSignal() { return g_stopSignal; }

namespace {

// Waits until `fd` is readable, a stop signal arrives or `timeout` passes.
void WaitReadable(int fd, std::chrono::microseconds timeout) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
    const nfds_t count = g_wakePipe[0] >= 0 ? 2 : 1;
    const timespec wait{static_cast<time_t>(timeout.count() / 1000000),
                        static_cast<long>(timeout.count() % 1000000 * 1000)};
    if (ppoll(fds, count, timeout.count() < 0 ? nullptr : &wait, nullptr) > 0 && count == 2 &&
        (fds[1].revents & POLLIN) != 0) {
        char drain[16];
        while (read(g_wakePipe[0], drain, sizeof drain) > 0) {
        }
    }
}

// Waits until `fd` has something to read (or its end) or a stop is asked for; false on a stop.
// The wake pipe is left full, so that every later wait sees the stop too. The wait goes in
// slices: a runtime that defers signal handlers to the next return from a call (as the thread
// sanitizer's may) would otherwise hold the stop for as long as no writer comes.
constexpr int kTextWaitSliceMs = 500;

bool WaitForText(int fd) {
    for (;;) {
        if (StopRequested()) {
            return false;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
        const int ready = poll(fds, g_wakePipe[0] >= 0 ? 2 : 1, kTextWaitSliceMs);
        if (StopRequested()) {
            return false;
        }
        if (ready > 0 && fds[0].revents != 0) {
            return true;
        }
    }
}

// Reads `fd` to its end; the descriptor stays blocking or not as it is.
TextRead ReadAll(int fd, size_t bound, std::string* text, int* error) {
    char buffer[65536];
    for (;;) {
        if (!WaitForText(fd)) {
            return TextRead::kStopped;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            *error = errno;
            return TextRead::kFailed;
        }
        if (got == 0) {
            return TextRead::kWhole;
        }
        text->append(buffer, static_cast<size_t>(std::min<size_t>(got, bound + 1 - text->size())));
        if (text->size() > bound) {
            return TextRead::kTooLong;
        }
    }
}

}  // namespace

TextRead ReadText(const std::string& name, size_t bound, std::string* text, int* error) {
    text->clear();
    if (name == "-") {
        return ReadAll(STDIN_FILENO, bound, text, error);
    }
    // Not blocking, so that a FIFO without a writer waits in the poll, where a stop ends it.
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return TextRead::kFailed;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        *error = kFolderCode;
        return TextRead::kFailed;
    }
    const TextRead end = ReadAll(fd, bound, text, error);
    close(fd);
    return end;
}

std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

HWND CreateMessageWindow() { return ClipwerkCreateWindow(); }

void DestroyMessageWindow(HWND window) { ClipwerkDestroyWindow(window); }

bool TakeMessage(HWND window, MSG* message) { return ClipwerkGetMessage(window, message, 0) == 1; }

void WaitForMessage(HWND window, std::chrono::microseconds timeout) {
    WaitReadable(ClipwerkWindowFd(window), timeout);
}

// The object's frames interface waits for the job's end on a thread of its own, which then
// posts to the command's window: the main thread sleeps in poll() until something happens.
namespace {
struct EndWaiter {
    std::atomic<bool> quit{false};
    std::thread thread;
};
// Waits in slices, so that a lost end message cannot keep the command from ending.
constexpr LONG kEndWaitSliceMs = 200;
}  // namespace

JobEndWatch::JobEndWatch(IClipwerk* object, HWND window, UINT message) {
    void* found = nullptr;
    if (FAILED(object->QueryInterface(IID_IClipwerkFrames, &found)) || found == nullptr) {
        return;
    }
    auto* frames = static_cast<IClipwerkFrames*>(found);
    try {
        auto* waiter = new EndWaiter;
        waiter_ = waiter;
        waiter->thread = std::thread([frames, window, message, waiter] {
            VARIANT_BOOL ended = VARIANT_FALSE;
            while (!waiter->quit && SUCCEEDED(frames->Wait(kEndWaitSliceMs, &ended)) &&
                   ended == VARIANT_FALSE) {
            }
            PostMessageA(window, message, 0, 0);
            frames->Release();
        });
        active_ = true;
    } catch (const std::exception&) {
        delete static_cast<EndWaiter*>(waiter_);
        waiter_ = nullptr;
        frames->Release();
    }
}

JobEndWatch::~JobEndWatch() {
    if (auto* waiter = static_cast<EndWaiter*>(waiter_)) {
        waiter->quit = true;
        waiter->thread.join();
        delete waiter;
    }
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

int TerminalColumns(int fd) {
    if (isatty(fd) != 1) {
        return 0;
    }
    struct winsize window {};
    if (ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0) {
        return window.ws_col;
    }
    const char* columns = getenv("COLUMNS");
    if (columns != nullptr) {
        char* end = nullptr;
        const long value = strtol(columns, &end, 10);
        if (end != columns && *end == '\0' && value > 0 && value <= 10000) {
            return static_cast<int>(value);
        }
    }
    return 80;
}

bool SetEnvironment(const std::string& name, const std::string& value) {
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::string Environment(const std::string& name) {
    const char* value = getenv(name.c_str());
    return value == nullptr ? "" : value;
}

std::optional<std::string> FindEnvironment(const std::string& name) {
    const char* value = getenv(name.c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

bool RestoreEnvironment(const std::string& name, const std::optional<std::string>& value) {
    return value ? setenv(name.c_str(), value->c_str(), 1) == 0 : unsetenv(name.c_str()) == 0;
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

// A name is quoted in single quotes, within which a single quote itself is closed, escaped and
// opened again.
std::string ShellWord(const std::string& name) {
    const char* const plain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=.,/:@%";
    if (!name.empty() && name.find_first_not_of(plain) == std::string::npos) {
        return name;
    }
    std::string quoted = "'";
    for (const char c : name) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::optional<std::string> FullPath(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) {
        return std::nullopt;
    }
    return absolute.lexically_normal().string();
}

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string Utf8Of(const std::filesystem::path& path) { return path.string(); }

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

HRESULT CreateClipwerk(IClipwerk** object) { return ClipwerkCreateObject(object); }

const char kLogModuleName[] = "libquorlinlog.so";
const bool kOwnRegistry = true;

// The registry file the command writes names the log module; the user's own is not read.
std::string RegisteredLogModule() { return ""; }

std::string RegisteredLibrary() { return LibraryDir() + "/libclipwerk.so"; }

// Where the library reads and writes its registry.
std::string RegistrationPlace() {
    if (const std::string path = Environment("CLIPWERK_REGISTRY"); !path.empty()) {
        return "registry file: " + path;
    }
    if (const std::string config = Environment("XDG_CONFIG_HOME"); !config.empty()) {
        return "registry file: " + config + "/clipwerk/registry.reg";
    }
    return "registry file: " + Environment("HOME") + "/.config/clipwerk/registry.reg";
}

Cause CauseOf(int code) {
    switch (code) {
        case ENOENT:
            return Cause::kNoFile;
        case ENOTDIR:
            return Cause::kNoFolder;
        case EACCES:
        case EPERM:
            return Cause::kDenied;
        case EISDIR:
            return Cause::kFolder;
        case EBUSY:
            return Cause::kBusy;
        case EROFS:
            return Cause::kReadOnly;
        case ENOSPC:
        case EDQUOT:
            return Cause::kNoSpace;
        case EEXIST:
            return Cause::kExists;
        case ELOOP:
            return Cause::kLink;
        default:
            return Cause::kOther;
    }
}

const int kBusyCode = EBUSY;
const int kFolderCode = EISDIR;
const int kNotRegularCode = -1;

bool IsNotRegular(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}
const int kNoMemoryCode = ENOMEM;
const int kIoCode = EIO;
const int kChangedCode = ESTALE;

std::string ErrorText(int code) {
    char buffer[256] = {};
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
        *error = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularCode;
        close(fd);
        return -1;
    }
    return fd;
}

// The byte that the library's share-mode locks cover, far past any real data: a job holds it
// shared while it reads a file and exclusively while it writes one, in any process.
constexpr off_t kShareLockByte = 0x7FFFFFFFFFFFFFF0;

struct flock ShareLock(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareLockByte;
    lock.l_len = 1;
    return lock;
}

// Opens an existing regular file for writing only when no job holds it, and holds it
// exclusively until the descriptor is closed, so that no job opens it meanwhile.
int OpenToChange(const std::string& path, int* error) {
    const int fd = OpenRegular(path, O_RDWR, error);
    if (fd < 0) {
        return -1;
    }
    struct flock lock = ShareLock(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) {
        *error = EBUSY;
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

bool BeingWritten(const std::string& path) {
    int error = 0;
    const int fd = OpenRegular(path, O_RDONLY, &error);
    if (fd < 0) {
        return false;
    }
    struct flock lock = ShareLock(F_RDLCK);
    const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return held;
}

bool PatchFields(const std::string& path, const FieldPatch* patches, size_t count, int* error) {
    const int fd = OpenToChange(path, error);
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

bool CutFile(const std::string& path, uint64_t length, uint64_t expected, bool* changed,
             int* error) {
    *changed = false;
    const int fd = OpenToChange(path, error);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    if (ok && static_cast<uint64_t>(info.st_size) != expected) {
        *changed = true;
        close(fd);
        return false;
    }
    ok = ok && ftruncate(fd, static_cast<off_t>(length)) == 0 && fsync(fd) == 0;
    if (!ok) {
        *error = errno;
    }
    if (close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    return ok;
}

PrivateFile::~PrivateFile() { Close(); }

void PrivateFile::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!folder_.empty()) {
        unlink(path_.c_str());
        rmdir(folder_.c_str());
        folder_.clear();
    }
    path_.clear();
}

bool PrivateFile::Create(const std::string& prefix) {
    Close();
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    if (!error) {
        fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            path_ = "/proc/self/fd/" + std::to_string(fd_);
            if (Reachable()) {
                return true;
            }
            Close();
        }
    }
    return CreateNamed(prefix);
}

// Where the file system has no unnamed files, a named one is made and its name removed at
// once; only where /proc cannot reach it does the name stay until the object goes.
bool PrivateFile::CreateNamed(const std::string& prefix) {
    const std::string folder = MakeTempDir(prefix);
    if (folder.empty()) {
        return false;
    }
    const std::string name = folder + "/file";
    fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        rmdir(folder.c_str());
        return false;
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    if (Reachable()) {
        unlink(name.c_str());
        rmdir(folder.c_str());
        return true;
    }
    path_ = name;
    folder_ = folder;
    return true;
}

bool PrivateFile::Reachable() const {
    struct stat byPath {};
    struct stat byDescriptor {};
    return stat(path_.c_str(), &byPath) == 0 && fstat(fd_, &byDescriptor) == 0 &&
           byPath.st_dev == byDescriptor.st_dev && byPath.st_ino == byDescriptor.st_ino;
}

bool PrivateFile::Write(const std::string& text) {
    struct stat info {};
    return fd_ >= 0 && fstat(fd_, &info) == 0 &&
           WriteWholeAt(fd_, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                        static_cast<uint64_t>(info.st_size));
}

bool PrivateFile::ReadFrom(uint64_t offset, std::string* text) const {
    text->clear();
    if (fd_ < 0) {
        return false;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t got = pread(fd_, buffer, sizeof buffer, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        text->append(buffer, static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
    }
}

bool FileIdOf(const std::string& path, uint64_t* device, uint64_t* inode) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    *device = static_cast<uint64_t>(info.st_dev);
    *inode = static_cast<uint64_t>(info.st_ino);
    return true;
}

bool CanRead(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool CanWriteInto(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

bool WriteStandardOutput(const void* data, size_t size, int* error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            *error = written < 0 ? errno : EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool CopyToStandardOutput(const std::string& path, uint64_t offset, uint64_t count,
                          StreamFailure* failure) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure->error = errno;
        return false;
    }
    std::vector<char> buffer(size_t{1} << 20);
    bool ok = true;
    while (ok && count > 0) {
        if (StopRequested()) {
            failure->stopped = true;
            break;
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
        const ssize_t got = pread(fd, buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            failure->error = got < 0 ? errno : EIO;
            ok = false;
        } else if (!WriteStandardOutput(buffer.data(), static_cast<size_t>(got), &failure->error)) {
            failure->outputFailed = true;
            ok = false;
        } else {
            offset += static_cast<uint64_t>(got);
            count -= static_cast<uint64_t>(got);
        }
    }
    close(fd);
    return ok && !failure->stopped;
}

int WriteIntoError(const std::string& folder) {
    return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool MakeFolder(const std::string& path, int* error) {
    if (mkdir(path.c_str(), 0777) == 0) {
        return true;
    }
    *error = errno;
    return false;
}

}  // namespace clipwerk::cli::sys
