#include "platform/remove_file.h"

#include <windows.h>

#include "platform/fs_trace.h"
#include "platform/last_error.h"
#include "platform/win32/wide.h"

namespace clipwerk::platform {

bool RemoveFile(const std::string& path) {
    std::wstring wide;
    if (!win32::Widen(path, &wide)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (::DeleteFileW(wide.c_str())) {
        if (fs_trace::Active()) {
            fs_trace::Record(fs_trace::Event{fs_trace::Op::kRemove, path, 0, {}, "", false});
        }
        return true;
    }
    SetLastError(static_cast<int>(::GetLastError()));
    return false;
}

}  // namespace clipwerk::platform
