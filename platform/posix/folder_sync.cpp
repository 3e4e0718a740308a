/*
 * Opens the folder part of a path, fsyncs it and records the flush only once it has succeeded; a
 * bare name means the current folder and a name directly under the root means the root.
 */
#include "platform/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/faults.h"
#include "platform/fs_trace.h"
#include "platform/last_error.h"

namespace clipwerk::platform {

bool FlushFolderOf(const std::string& path) {
    faults::Kind kind;
    if (faults::Inject(&kind)) {
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    const bool flushed = ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (!flushed) {
        SetLastError(error);
        return false;
    }
    fs_trace::Record(fs_trace::Event{fs_trace::Op::kFolderFlush, folder, 0, {}, "", false});
    return true;
}

}  // namespace clipwerk::platform
