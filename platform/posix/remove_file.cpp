/*
 * Unlinks one path, notes the removal in the trace when tracing is active, and on failure passes
 * errno on as the last error.
 */
#include "platform/remove_file.h"

#include <unistd.h>

#include <cerrno>

#include "platform/fs_trace.h"
#include "platform/last_error.h"

namespace clipwerk::platform {

bool RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0) {
        if (fs_trace::Active()) {
            fs_trace::Record(fs_trace::Event{fs_trace::Op::kRemove, path, 0, {}, "", false});
        }
        return true;
    }
    SetLastError(errno);
    return false;
}

}  // namespace clipwerk::platform
