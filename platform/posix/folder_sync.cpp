/*
 * Flushes the folder that holds an output file, because on Linux the file's own fsync does not
 * cover its entry in the folder. FlushFolderOf(place) uses the handle already held when that can
 * be read, and otherwise goes by path through the other overload. Both end in FlushOpenFolder,
 * which records the flush only once fsync has succeeded.
 */
#include "platform/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/faults.h"
#include "platform/fs_trace.h"
#include "platform/last_error.h"

namespace clipwerk::platform {

namespace {

// "out/a.txt" gives "out", "/a.txt" gives "/" and "a.txt" gives ".".
std::string FolderName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Flushes the folder open as `fd`, recorded under its name.
bool FlushOpenFolder(int fd, const std::string& folder) {
    if (::fsync(fd) != 0) {
        SetLastError(errno);
        return false;
    }
    fs_trace::Record(fs_trace::Event{fs_trace::Op::kFolderFlush, folder, 0, {}, "", false});
    return true;
}

}  // namespace

bool FlushFolderOf(const OutputPlace& place) {
    // A folder held without read access (O_PATH) cannot be flushed through its handle.
    const bool readable =
        place.folder != nullptr && (::fcntl(place.folder->native(), F_GETFL) & O_PATH) == 0;
    if (!readable) {
        // Returns before the fault check below, since the path overload makes its own.
        return FlushFolderOf(place.path);
    }
    faults::Kind kind;
    if (faults::Inject(&kind)) {
        return false;
    }
    return FlushOpenFolder(place.folder->native(), FolderName(place.path));
}

bool FlushFolderOf(const std::string& path) {
    faults::Kind kind;
    if (faults::Inject(&kind)) {
        return false;
    }
    const std::string folder = FolderName(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    const bool flushed = FlushOpenFolder(fd, folder);
    // Kept across close, which could otherwise replace the flush's error.
    const int error = GetLastError();
    ::close(fd);
    SetLastError(error);
    return flushed;
}

}  // namespace clipwerk::platform
