#include "platform/output_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/last_error.h"

namespace clipwerk::platform {

// Read access lets the folder be flushed through the handle; a folder that may be written and
// searched but not read is held by its place alone.
std::shared_ptr<const HeldFolder> HeldFolder::Open(const std::string& path) {
    const char* name = path.empty() ? "." : path.c_str();
    int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        SetLastError(error);
        return nullptr;
    }
    try {
        return std::make_shared<const HeldFolder>(fd, path, static_cast<uint64_t>(info.st_dev),
                                                  static_cast<uint64_t>(info.st_ino));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

HeldFolder::~HeldFolder() { ::close(native_); }

bool SplitOutputPath(const std::string& path, std::string* folder, std::string* name) {
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !name->empty() && *name != "." && *name != ".." && path.find('\0') == std::string::npos;
}

// A name whose status cannot be read (its folder is not searchable) is taken for free: the
// exclusive create then fails with the system's own cause.
void LookAtName(const HeldFolder* folder, const std::string& path, const std::string& name,
                OutputPlace* place) {
    struct stat info {};
    const int at = folder != nullptr ? folder->native() : AT_FDCWD;
    const char* what = folder != nullptr ? name.c_str() : path.c_str();
    if (::fstatat(at, what, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        place->found = Found::kNothing;
        return;
    }
    place->found = S_ISREG(info.st_mode) ? Found::kFile : Found::kOther;
    place->device = static_cast<uint64_t>(info.st_dev);
    place->inode = static_cast<uint64_t>(info.st_ino);
}

}  // namespace clipwerk::platform
