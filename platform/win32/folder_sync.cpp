// Folder flushes on Windows: the folder is opened as a folder (FILE_FLAG_BACKUP_SEMANTICS) for
// writing, which FlushFileBuffers() needs, and flushed. A file system that cannot flush a
// folder on its own (ERROR_INVALID_FUNCTION) keeps its entries by its own means, and the flush
// counts as done.
#include <windows.h>

#include "platform/faults.h"
#include "platform/folder_sync.h"
#include "platform/fs_trace.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/win32/wide.h"

namespace clipwerk::platform {

namespace {

bool Fail(DWORD error) {
    SetLastError(static_cast<int>(error));
    return false;
}

}  // namespace

bool FlushFolderOf(const std::string& path) {
    faults::Kind kind;
    if (faults::Inject(&kind)) {
        return false;
    }
    const std::string full = FullPath(path);
    if (full.empty()) {
        return false;
    }
    const std::string folder = FolderOf(full);
    std::wstring wide;
    if (!win32::Widen(folder, &wide)) {
        return false;
    }
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Fail(::GetLastError());
    }
    const bool flushed = ::FlushFileBuffers(handle) != 0;
    const DWORD error = flushed ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(handle);
    if (!flushed && error != ERROR_INVALID_FUNCTION) {
        return Fail(error);
    }
    // Recorded as the POSIX backend names a folder: without its trailing separator, but for a
    // root.
    const bool root = folder.size() <= 3 || folder == VolumeRootOf(folder);
    const std::string named = root ? folder : folder.substr(0, folder.size() - 1);
    fs_trace::Record(fs_trace::Event{fs_trace::Op::kFolderFlush, named, 0, {}, "", false});
    return true;
}

// Windows knows the folder by its name alone: the output's open checked that it still leads
// to the planned folder.
bool FlushFolderOf(const OutputPlace& place) { return FlushFolderOf(place.path); }

}  // namespace clipwerk::platform
