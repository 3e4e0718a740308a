#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/last_error.h"
#include "platform/posix/share_table.h"

namespace clipwerk::platform {

namespace {

bool Fail() {
    SetLastError(errno);
    return false;
}

// The byte that the share-mode locks cover: far past any real data, so that no read, write or
// other lock of the file's contents ever meets it.
constexpr off_t kShareLockByte = 0x7FFFFFFFFFFFFFF0;

int OpenFlags(Access access, Disposition disposition) {
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    flags |= access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
    if (disposition == Disposition::kCreateAlways) {
        flags |= O_CREAT;
    }
    return flags;
}

// Opens the output's name within its held folder (or by its path when none is held), never
// through a link: a name planned free is created exclusively; a planned file is opened as it
// stands, and made anew, exclusively, only when it is gone by now.
int OpenPlaced(const OutputPlace& place, Access access, bool* created) {
    const int at = place.folder != nullptr ? place.folder->native() : AT_FDCWD;
    const char* name = place.folder != nullptr ? place.name.c_str() : place.path.c_str();
    const int flags = OpenFlags(access, Disposition::kOpenExisting) | O_NOFOLLOW;
    *created = false;
    if (place.found != Found::kNothing) {
        const int fd = ::openat(at, name, flags);
        if (fd >= 0 || errno != ENOENT || place.found != Found::kFile) {
            // A link planted where the plan saw a file: the name leads elsewhere now.
            if (fd < 0 && errno == ELOOP && place.found == Found::kFile) {
                errno = ESTALE;
            }
            return fd;
        }
    }
    *created = true;
    return ::openat(at, name, flags | O_CREAT | O_EXCL, 0666);
}

bool IsPlanned(const OutputPlace& place, const struct stat& info) {
    return place.found == Found::kFile && S_ISREG(info.st_mode) &&
           static_cast<uint64_t>(info.st_dev) == place.device &&
           static_cast<uint64_t>(info.st_ino) == place.inode;
}

}  // namespace

bool File::RawOpen(const std::string& path, Access access, Share share, Disposition disposition,
                   bool* hadData) {
    // The system would read the name only up to a NUL and open a different file.
    if (path.find('\0') != std::string::npos) {
        SetLastError(EINVAL);
        return false;
    }
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are accepted below.
    const int fd = ::open(path.c_str(), OpenFlags(access, disposition), 0666);
    if (fd < 0) {
        return Fail();
    }
    native_ = fd;
    return FinishOpen(path, access, share, disposition == Disposition::kCreateAlways, hadData);
}

bool File::RawOpenOutput(const OutputPlace& place, Access access, Share share, bool* hadData) {
    if (place.path.find('\0') != std::string::npos) {
        SetLastError(EINVAL);
        return false;
    }
    if (place.folder == nullptr && place.folderError != 0) {
        SetLastError(place.folderError);
        return false;
    }
    bool created = false;
    const int fd = OpenPlaced(place, access, &created);
    if (fd < 0) {
        return Fail();
    }
    native_ = fd;
    struct stat info {};
    if (::fstat(native_, &info) != 0) {
        return FailAndClose(errno);
    }
    // Opened, not created: it must be the very file the plan saw.
    if (!created && !IsPlanned(place, info)) {
        return FailAndClose(S_ISREG(info.st_mode)   ? ESTALE
                            : S_ISDIR(info.st_mode) ? EISDIR
                                                    : EINVAL);
    }
    return FinishOpen(place.path, access, share, true, hadData);
}

bool File::FinishOpen(const std::string& path, Access access, Share share, bool truncate,
                      bool* hadData) {
    path_ = path;
    struct stat info {};
    if (::fstat(native_, &info) != 0) {
        return FailAndClose(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return FailAndClose(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    if (::fcntl(native_, F_SETFL, ::fcntl(native_, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !Register(access, share)) {
        return FailAndClose(errno);
    }
    // An empty file is left as it is: on ext4 truncating even an empty file makes its close
    // start writing back everything written to it since, which costs a copy its speed.
    if (truncate && info.st_size > 0 && ::ftruncate(native_, 0) != 0) {
        return FailAndClose(errno);
    }
    if (hadData != nullptr) {
        *hadData = truncate && info.st_size > 0;
    }
    return true;
}

bool File::FailAndClose(int error) {
    Close();
    SetLastError(error);
    return false;
}

bool File::Register(Access access, Share share) {
    struct stat info {};
    if (::fstat(native_, &info) != 0) {
        return false;
    }
    const share_table::Key key{static_cast<uint64_t>(info.st_dev),
                               static_cast<uint64_t>(info.st_ino)};
    id_ = share_table::Acquire(key, access != Access::kWrite, access != Access::kRead,
                               share == Share::kRead);
    if (id_ == 0) {
        errno = EBUSY;
        return false;
    }
    return LockAcrossProcesses(access);
}

// Every handle here reads or writes and none shares writing, so a writer may stand with no
// other handle: its lock is exclusive, and a reader's is shared. The lock is taken and checked
// in one step. The system grants an exclusive lock only to a descriptor open for writing, so a
// reader that shares nothing is exclusive within this process only (the jobs open none). A file
// system without such locks keeps the process's own table alone.
bool File::LockAcrossProcesses(Access access) {
    struct flock lock {};
    lock.l_type = access == Access::kRead ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareLockByte;
    lock.l_len = 1;
    if (::fcntl(native_, F_OFD_SETLK, &lock) == 0) {
        return true;
    }
    if (errno == EAGAIN || errno == EACCES) {
        errno = EBUSY;
        return false;
    }
    return errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS;
}

bool File::RawOpenToLook(const std::string& path, uint64_t* size) {
    if (path.find('\0') != std::string::npos) {
        SetLastError(EINVAL);
        return false;
    }
    const int fd = ::open(path.c_str(), OpenFlags(Access::kRead, Disposition::kOpenExisting));
    if (fd < 0) {
        return Fail();
    }
    native_ = fd;
    path_ = path;
    // O_NONBLOCK, which kept a FIFO from blocking the open, changes nothing for the reads of a
    // regular file: it stays, which spares a call.
    struct stat info {};
    if (::fstat(native_, &info) != 0) {
        return FailAndClose(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return FailAndClose(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    const share_table::Key key{static_cast<uint64_t>(info.st_dev),
                               static_cast<uint64_t>(info.st_ino)};
    id_ = share_table::Acquire(key, true, false, true);
    if (id_ == 0) {
        return FailAndClose(EBUSY);
    }
    if (!NoWriterElsewhere()) {
        return FailAndClose(errno);
    }
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

// Whether another process's handle holds the file for writing: its exclusive lock is asked
// about, and no lock is taken. A file system without such locks has no writer to tell of.
bool File::NoWriterElsewhere() {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareLockByte;
    lock.l_len = 1;
    if (::fcntl(native_, F_OFD_GETLK, &lock) == 0) {
        if (lock.l_type == F_UNLCK) {
            return true;
        }
        errno = EBUSY;
        return false;
    }
    return errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS;
}

bool File::RawRead(void* buffer, size_t size, size_t* got) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (*got < size) {
        const ssize_t n = ::read(native_, bytes + *got, size - *got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail();
        }
        if (n == 0) {
            break;
        }
        *got += static_cast<size_t>(n);
    }
    return true;
}

bool File::RawReadAt(uint64_t offset, void* buffer, size_t size, size_t* got) {
    if (offset > static_cast<uint64_t>(INT64_MAX) - size) {
        SetLastError(EINVAL);
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (*got < size) {
        const ssize_t n =
            ::pread(native_, bytes + *got, size - *got, static_cast<off_t>(offset + *got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail();
        }
        if (n == 0) {
            break;
        }
        *got += static_cast<size_t>(n);
    }
    return true;
}

bool File::RawWrite(const void* buffer, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(native_, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail();
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool File::RawPosition(uint64_t* position) {
    const off_t at = ::lseek(native_, 0, SEEK_CUR);
    if (at < 0) {
        return Fail();
    }
    *position = static_cast<uint64_t>(at);
    return true;
}

bool File::RawSeek(uint64_t position) {
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        SetLastError(EINVAL);
        return false;
    }
    return ::lseek(native_, static_cast<off_t>(position), SEEK_SET) >= 0 || Fail();
}

bool File::RawSeekRelative(int64_t distance, uint64_t* position) {
    const off_t result = ::lseek(native_, static_cast<off_t>(distance), SEEK_CUR);
    if (result < 0) {
        return Fail();
    }
    *position = static_cast<uint64_t>(result);
    return true;
}

bool File::RawCutAt(uint64_t position) {
    struct stat info {};
    if (::fstat(native_, &info) != 0) {
        return Fail();
    }
    if (position > static_cast<uint64_t>(info.st_size)) {
        SetLastError(EINVAL);
        return false;
    }
    return ::ftruncate(native_, static_cast<off_t>(position)) == 0 || Fail();
}

bool File::RawSize(uint64_t* size) {
    struct stat info {};
    if (::fstat(native_, &info) != 0) {
        return Fail();
    }
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool File::RawFlush() { return ::fsync(native_) == 0 || Fail(); }

bool File::StartWriteBack() {
    return ::sync_file_range(native_, 0, 0, SYNC_FILE_RANGE_WRITE) == 0 || Fail();
}

bool File::RawIdentity(FileIdentity* identity) {
    struct stat info {};
    if (::fstat(native_, &info) != 0) {
        return Fail();
    }
    *identity = FileIdentity{true, static_cast<uint64_t>(info.st_dev),
                             static_cast<uint64_t>(info.st_ino), ""};
    return true;
}

// A file system that cannot tell holes reports the whole file as data, which is no hole.
bool File::RawHasHole(uint64_t from, uint64_t to, bool* hole) {
    if (from >= to) {
        return true;
    }
    if (to > static_cast<uint64_t>(INT64_MAX)) {
        SetLastError(EINVAL);
        return false;
    }
    // The look moves the file's position, which is put back.
    const off_t at = ::lseek(native_, 0, SEEK_CUR);
    if (at < 0) {
        return Fail();
    }
    const off_t next = ::lseek(native_, static_cast<off_t>(from), SEEK_HOLE);
    const int error = errno;
    if (::lseek(native_, at, SEEK_SET) < 0) {
        return Fail();
    }
    if (next < 0 && error != ENXIO) {
        SetLastError(error);
        return false;
    }
    // ENXIO: `from` is at or past the end, so nothing of the range is there.
    *hole = next < 0 || static_cast<uint64_t>(next) < to;
    return true;
}

bool File::Close() {
    if (native_ == kNoNativeFile) {
        return true;
    }
    if (id_ != 0) {
        share_table::Release(id_);
        id_ = 0;
    }
    const int result = ::close(std::exchange(native_, kNoNativeFile));
    return result == 0 || Fail();
}

}  // namespace clipwerk::platform
