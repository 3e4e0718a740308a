// Outputs planned on Windows. The folder is known by its identity (volume serial and file
// index), and the output's open checks that the folder's name still leads to it.
#include "platform/output_place.h"

#include <windows.h>

#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/win32/wide.h"

namespace clipwerk::platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

uint64_t IndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

}  // namespace

std::shared_ptr<const HeldFolder> HeldFolder::Open(const std::string& path) {
    std::wstring wide;
    if (!win32::Widen(path.empty() ? std::string(".") : path, &wide)) {
        return nullptr;
    }
    const HANDLE handle = ::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A missing folder, or a file where it must be, is reported as a create inside it
        // reports it: a path not found.
        const DWORD error = ::GetLastError();
        std::wstring bare = wide;
        while (bare.size() > 1 && (bare.back() == L'\\' || bare.back() == L'/')) {
            bare.pop_back();
        }
        const DWORD attributes = ::GetFileAttributesW(bare.c_str());
        const bool file =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        SetLastError(
            static_cast<int>(error == ERROR_FILE_NOT_FOUND || file ? ERROR_PATH_NOT_FOUND : error));
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // A file where the folder must be: a create inside it reports a path not found.
        SetLastError(static_cast<int>(known ? ERROR_PATH_NOT_FOUND : error));
        return nullptr;
    }
    return std::make_shared<const HeldFolder>(kNoNativeFile, path, info.dwVolumeSerialNumber,
                                              IndexOf(info));
}

HeldFolder::~HeldFolder() {
    if (native_ != kNoNativeFile) {
        ::CloseHandle(reinterpret_cast<HANDLE>(native_));
    }
}

// The name is taken from the full path, which drops what the system drops too (trailing dots
// and spaces, "." and "..").
bool SplitOutputPath(const std::string& path, std::string* folder, std::string* name) {
    if (path.find('\0') != std::string::npos) {
        return false;
    }
    const std::string full = FullPath(path);
    *folder = FolderOf(full);
    *name = full.substr(folder->size());
    return !full.empty() && !folder->empty() && !name->empty();
}

void LookAtName(const HeldFolder* folder, const std::string& path, const std::string& name,
                OutputPlace* place) {
    place->found = Found::kNothing;
    std::wstring wide;
    if (!win32::Widen(folder != nullptr ? place->folderName + name : path, &wide)) {
        return;
    }
    // No access asked and every share granted: the look never disturbs a handle of the file.
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info)) {
        const bool plain = (info.dwFileAttributes &
                            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        place->found = plain ? Found::kFile : Found::kOther;
        place->device = info.dwVolumeSerialNumber;
        place->inode = IndexOf(info);
    } else {
        place->found = Found::kOther;
    }
    ::CloseHandle(handle);
}

}  // namespace clipwerk::platform
