#include "platform/posix/registry_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/folder_sync.h"
#include "platform/fs_trace.h"
#include "platform/last_error.h"

namespace clipwerk::platform::registry_io {

namespace {

// Symbolic links followed before giving up, as the system does.
constexpr int kMaxLinks = 40;

bool Fail(int error, const std::string& text, std::string* words) {
    SetLastError(error);
    *words = text;
    return false;
}

bool FailFor(int error, const std::string& path, const char* doing, std::string* words) {
    return Fail(error, path + " cannot be " + doing + ": " + std::strerror(error), words);
}

// A folder or a FIFO in the file's place gives an error that says so, not an odd one later.
bool CheckRegular(const struct stat& info, const std::string& path, std::string* words) {
    if (S_ISDIR(info.st_mode)) {
        return Fail(EISDIR, path + " is a folder", words);
    }
    if (!S_ISREG(info.st_mode)) {
        return Fail(EINVAL, path + " is not a regular file", words);
    }
    return true;
}

FileStamp StampFrom(const struct stat& info) {
    return FileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                     static_cast<uint64_t>(info.st_size),
                     info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                     info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that `path` leads to: a link stays a link, and the file behind it is replaced.
bool FollowLinks(std::string path, std::string* target) {
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = path;
            return true;
        }
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (n < 0 || static_cast<size_t>(n) == sizeof buffer) {
            errno = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string next(buffer, static_cast<size_t>(n));
        path = next.front() == '/' ? next : FolderOf(path) + next;
    }
    errno = ELOOP;
    return false;
}

// The superuser may write any file; like an editor, it still honours one marked read-only.
bool MayWrite(const std::string& path, const struct stat& info) {
    if (::geteuid() != 0) {
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    }
    return (info.st_mode & (info.st_uid == 0 ? S_IWUSR : (S_IWUSR | S_IWGRP | S_IWOTH))) != 0;
}

// The new file takes the old one's owner and mode. Only the superuser may give a file away;
// for anyone else the file becomes the saver's, as with any editor that replaces it.
bool KeepOwnerAndMode(int fd, const struct stat& old) {
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) {
        return false;
    }
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) {
        return false;
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

void MakeParents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);  // the open below reports what failed
    }
}

bool ReadAll(int fd, std::string* text) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0 && errno != EINTR) {
            return false;
        }
        text->append(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) {
            return false;
        }
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return true;
}

void Trace(fs_trace::Op op, const std::string& path, const std::string& text,
           const std::string& target) {
    if (fs_trace::Active()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        fs_trace::Record(fs_trace::Event{op, path, 0, {bytes, bytes + text.size()}, target, false});
    }
}

// Each save has a temporary file of its own, so that two saves at once never share one.
std::string TemporaryName(const std::string& target) {
    static std::atomic<unsigned long long> saves{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%llu", static_cast<long>(::getpid()), ++saves);
    return target + suffix;
}

// Writes the temporary file whole and flushes it, so that the rename never makes a file
// whose data is still only in memory.
bool WriteTemporary(const std::string& temporary, const std::string& text, const struct stat* old) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          old != nullptr ? 0600 : 0644);
    if (fd < 0) {
        return false;
    }
    Trace(fs_trace::Op::kCreate, temporary, "", "");
    bool done = (old == nullptr || KeepOwnerAndMode(fd, *old)) && WriteAll(fd, text);
    if (done) {
        Trace(fs_trace::Op::kWrite, temporary, text, "");
        done = ::fsync(fd) == 0;
    }
    if (done) {
        Trace(fs_trace::Op::kFlush, temporary, "", "");
    }
    const int error = errno;
    if (::close(fd) != 0 && done) {
        return false;
    }
    errno = error;
    return done;
}

}  // namespace

Read ReadWhole(const std::string& path, std::string* text, FileStamp* stamp, std::string* words) {
    text->clear();
    // Only a regular file is read: a FIFO in its place would block every query for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return Read::kMissing;
        }
        FailFor(errno, path, "read", words);
        return Read::kFailed;
    }
    struct stat info {};
    bool read = false;
    if (::fstat(fd, &info) != 0) {
        FailFor(errno, path, "read", words);
    } else if (CheckRegular(info, path, words)) {
        read = ReadAll(fd, text);
        if (!read) {
            FailFor(errno, path, "read to its end", words);
        }
    }
    ::close(fd);
    *stamp = StampFrom(info);
    return read ? Read::kDone : Read::kFailed;
}

bool StampOf(const std::string& path, FileStamp* stamp) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    *stamp = StampFrom(info);
    return true;
}

bool ReplaceWhole(const std::string& path, const std::string& text, std::string* words) {
    std::string target;
    if (!FollowLinks(path, &target)) {
        return FailFor(errno, path, "written", words);
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        return FailFor(errno, target, "written", words);
    }
    if (exists && !CheckRegular(old, target, words)) {
        return false;
    }
    if (exists && !MayWrite(target, old)) {
        return Fail(EACCES, target + " is read-only: it is left as it is", words);
    }
    if (!exists) {
        MakeParents(target);
    }
    const std::string temporary = TemporaryName(target);
    if (!WriteTemporary(temporary, text, exists ? &old : nullptr) ||
        ::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return FailFor(error, target, "written", words);
    }
    Trace(fs_trace::Op::kRename, temporary, "", target);
    // The new name reaches stable storage only with its folder.
    if (!FlushFolderOf(target)) {
        return FailFor(GetLastError(), target, "flushed to storage", words);
    }
    return true;
}

}  // namespace clipwerk::platform::registry_io
