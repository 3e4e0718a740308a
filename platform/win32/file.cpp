// Files over CreateFileW, with the system's own share modes: they hold between handles and
// between processes alike, and the system drops them with the handle, so a killed process holds
// nothing.
#include "platform/file.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/last_error.h"
#include "platform/win32/wide.h"

namespace clipwerk::platform {

namespace {

// The most bytes one ReadFile() or WriteFile() is asked for.
constexpr size_t kMaxChunk = 1u << 30;

HANDLE AsHandle(NativeFile native) { return reinterpret_cast<HANDLE>(native); }

bool Fail() {
    SetLastError(static_cast<int>(::GetLastError()));
    return false;
}

bool FailWith(DWORD code) {
    SetLastError(static_cast<int>(code));
    return false;
}

DWORD DesiredAccess(Access access) {
    switch (access) {
        case Access::kRead:
            return GENERIC_READ;
        case Access::kWrite:
            return GENERIC_WRITE;
        case Access::kReadWrite:
            break;
    }
    return GENERIC_READ | GENERIC_WRITE;
}

// True when `path` names a file with data now, as the trace seam tells a create that empties a
// file from one that makes a new one.
bool HasData(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
           (data.nFileSizeHigh != 0 || data.nFileSizeLow != 0);
}

bool Position(HANDLE handle, uint64_t* position) {
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    if (!::SetFilePointerEx(handle, zero, &at, FILE_CURRENT)) {
        return Fail();
    }
    *position = static_cast<uint64_t>(at.QuadPart);
    return true;
}

// The allocated ranges of a sparse file from `from` on, in order: *hole when they leave a gap
// before `to`.
bool SparseHole(HANDLE handle, uint64_t from, uint64_t to, bool* hole) {
    FILE_ALLOCATED_RANGE_BUFFER ranges[64];
    uint64_t covered = from;
    while (covered < to) {
        FILE_ALLOCATED_RANGE_BUFFER ask{};
        ask.FileOffset.QuadPart = static_cast<LONGLONG>(covered);
        ask.Length.QuadPart = static_cast<LONGLONG>(to - covered);
        DWORD bytes = 0;
        const BOOL done = ::DeviceIoControl(handle, FSCTL_QUERY_ALLOCATED_RANGES, &ask, sizeof ask,
                                            ranges, sizeof ranges, &bytes, nullptr);
        if (!done && ::GetLastError() != ERROR_MORE_DATA) {
            return Fail();
        }
        const DWORD count = bytes / sizeof ranges[0];
        if (count == 0) {
            break;
        }
        for (DWORD i = 0; i < count; ++i) {
            const uint64_t start = static_cast<uint64_t>(ranges[i].FileOffset.QuadPart);
            if (start > covered) {
                *hole = true;
                return true;
            }
            covered = std::max(covered, start + static_cast<uint64_t>(ranges[i].Length.QuadPart));
        }
        if (done) {
            break;
        }
    }
    *hole = covered < to;
    return true;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IdentityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
    return ::GetFileInformationByHandle(handle, info) != 0;
}

uint64_t IndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// The folder's name still leads to the folder held since the plan: one swapped for another
// (or for a junction elsewhere) fails as changed, one removed fails as the system says.
bool FolderStillThere(const HeldFolder& folder, const std::string& name) {
    std::wstring wide;
    if (!win32::Widen(name, &wide)) {
        return false;
    }
    const HANDLE handle = ::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // As a file created in a folder that is gone fails.
        const DWORD error = ::GetLastError();
        return FailWith(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = IdentityOf(handle, &info);
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (!known) {
        return FailWith(error);
    }
    return (info.dwVolumeSerialNumber == folder.device() && IndexOf(info) == folder.inode()) ||
           FailWith(ERROR_FILE_INVALID);
}

// The output's name opened as planned, never through a reparse point: created new where
// nothing stood (or where the planned file is gone by now), otherwise opened as it stands.
HANDLE OpenPlaced(const OutputPlace& place, const std::wstring& wide, Access access, Share share,
                  bool* created) {
    const DWORD shared = share == Share::kRead ? FILE_SHARE_READ : 0;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    *created = false;
    if (place.found != Found::kNothing) {
        const HANDLE handle = ::CreateFileW(wide.c_str(), DesiredAccess(access), shared, nullptr,
                                            OPEN_EXISTING, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_NOT_FOUND ||
            place.found != Found::kFile) {
            return handle;
        }
    }
    *created = true;
    return ::CreateFileW(wide.c_str(), DesiredAccess(access), shared, nullptr, CREATE_NEW, flags,
                         nullptr);
}

// ERROR_SUCCESS when the opened file is the one the plan saw; otherwise why not.
DWORD NotPlanned(const OutputPlace& place, HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IdentityOf(handle, &info)) {
        return ::GetLastError();
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return place.found == Found::kFile ? ERROR_FILE_INVALID : ERROR_CANT_RESOLVE_FILENAME;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    const bool same = place.found == Found::kFile && info.dwVolumeSerialNumber == place.device &&
                      IndexOf(info) == place.inode;
    return same ? ERROR_SUCCESS : ERROR_FILE_INVALID;
}

}  // namespace

bool File::RawOpen(const std::string& path, Access access, Share share, Disposition disposition,
                   bool* hadData) {
    // The system would read the name only up to a NUL and open a different file.
    if (path.find('\0') != std::string::npos) {
        return FailWith(ERROR_INVALID_NAME);
    }
    std::wstring wide;
    if (!win32::Widen(path, &wide)) {
        return false;
    }
    const bool create = disposition == Disposition::kCreateAlways;
    if (hadData != nullptr) {
        *hadData = create && HasData(wide);
    }
    // CREATE_ALWAYS empties an existing file only once the share check has passed.
    const HANDLE handle = ::CreateFileW(
        wide.c_str(), DesiredAccess(access), share == Share::kRead ? FILE_SHARE_READ : 0, nullptr,
        create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Fail();
    }
    // Only files on a disk: a device name ("CON", "NUL", a pipe) opens something else.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    native_ = reinterpret_cast<NativeFile>(handle);
    path_ = path;
    return true;
}

bool File::RawOpenOutput(const OutputPlace& place, Access access, Share share, bool* hadData) {
    if (place.path.find('\0') != std::string::npos) {
        return FailWith(ERROR_INVALID_NAME);
    }
    if (place.folder == nullptr && place.folderError != 0) {
        return FailWith(static_cast<DWORD>(place.folderError));
    }
    if (place.folder != nullptr && !FolderStillThere(*place.folder, place.folderName)) {
        return false;
    }
    std::wstring wide;
    if (!win32::Widen(place.folder != nullptr ? place.folderName + place.name : place.path,
                      &wide)) {
        return false;
    }
    bool created = false;
    const HANDLE handle = OpenPlaced(place, wide, access, share, &created);
    if (handle == INVALID_HANDLE_VALUE) {
        return Fail();
    }
    native_ = reinterpret_cast<NativeFile>(handle);
    if (!created) {
        if (const DWORD wrong = NotPlanned(place, handle); wrong != ERROR_SUCCESS) {
            return FailAndClose(static_cast<int>(wrong));
        }
    }
    return FinishOpen(place.path, access, share, !created, hadData);
}

// The share check was CreateFileW's own; an existing file is emptied only after it.
bool File::FinishOpen(const std::string& path, Access, Share, bool truncate, bool* hadData) {
    path_ = path;
    if (::GetFileType(AsHandle(native_)) != FILE_TYPE_DISK) {
        return FailAndClose(ERROR_INVALID_PARAMETER);
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(AsHandle(native_), &size)) {
        return FailAndClose(static_cast<int>(::GetLastError()));
    }
    if (truncate && size.QuadPart > 0 && !::SetEndOfFile(AsHandle(native_))) {
        return FailAndClose(static_cast<int>(::GetLastError()));
    }
    if (hadData != nullptr) {
        *hadData = truncate && size.QuadPart > 0;
    }
    return true;
}

bool File::FailAndClose(int error) {
    Close();
    SetLastError(error);
    return false;
}

// The share mode is the check: an open that lets nobody else write is refused while a handle
// has the file for writing, and holds nothing once the handle is closed.
bool File::RawOpenToLook(const std::string& path, uint64_t* size) {
    return RawOpen(path, Access::kRead, Share::kRead, Disposition::kOpenExisting, nullptr) &&
           (RawSize(size) || FailAndClose(static_cast<int>(::GetLastError())));
}

bool File::RawRead(void* buffer, size_t size, size_t* got) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (*got < size) {
        const DWORD ask = static_cast<DWORD>(std::min(size - *got, kMaxChunk));
        DWORD n = 0;
        if (!::ReadFile(AsHandle(native_), bytes + *got, ask, &n, nullptr)) {
            return Fail();
        }
        if (n == 0) {
            break;
        }
        *got += n;
    }
    return true;
}

// A synchronous handle reads at the offset that the OVERLAPPED names, and says
// ERROR_HANDLE_EOF for one at or past the end.
bool File::RawReadAt(uint64_t offset, void* buffer, size_t size, size_t* got) {
    if (offset > static_cast<uint64_t>(INT64_MAX) - size) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (*got < size) {
        const uint64_t at = offset + *got;
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(at);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD ask = static_cast<DWORD>(std::min(size - *got, kMaxChunk));
        DWORD n = 0;
        if (!::ReadFile(AsHandle(native_), bytes + *got, ask, &n, &place)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return Fail();
        }
        if (n == 0) {
            break;
        }
        *got += n;
    }
    return true;
}

bool File::RawWrite(const void* buffer, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const DWORD ask = static_cast<DWORD>(std::min(size - done, kMaxChunk));
        DWORD n = 0;
        if (!::WriteFile(AsHandle(native_), bytes + done, ask, &n, nullptr)) {
            return Fail();
        }
        if (n != ask) {
            // The system stored less than it was given and said nothing: the volume is full.
            return FailWith(ERROR_DISK_FULL);
        }
        done += n;
    }
    return true;
}

bool File::RawPosition(uint64_t* position) { return Position(AsHandle(native_), position); }

bool File::RawSeek(uint64_t position) {
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position);
    return ::SetFilePointerEx(AsHandle(native_), to, nullptr, FILE_BEGIN) || Fail();
}

bool File::RawSeekRelative(int64_t distance, uint64_t* position) {
    LARGE_INTEGER by{};
    by.QuadPart = distance;
    LARGE_INTEGER at{};
    if (!::SetFilePointerEx(AsHandle(native_), by, &at, FILE_CURRENT)) {
        return Fail();
    }
    *position = static_cast<uint64_t>(at.QuadPart);
    return true;
}

bool File::RawCutAt(uint64_t position) {
    // SetEndOfFile() would also make the file longer; a cut never does.
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(AsHandle(native_), &size)) {
        return Fail();
    }
    if (position > static_cast<uint64_t>(size.QuadPart)) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position);
    return (::SetFilePointerEx(AsHandle(native_), to, nullptr, FILE_BEGIN) &&
            ::SetEndOfFile(AsHandle(native_))) ||
           Fail();
}

bool File::RawSize(uint64_t* size) {
    LARGE_INTEGER bytes{};
    if (!::GetFileSizeEx(AsHandle(native_), &bytes)) {
        return Fail();
    }
    *size = static_cast<uint64_t>(bytes.QuadPart);
    return true;
}

bool File::RawFlush() { return ::FlushFileBuffers(AsHandle(native_)) || Fail(); }

// Windows writes a file's changed data back by itself and has no call to start it early.
bool File::StartWriteBack() { return true; }

bool File::RawIdentity(FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IdentityOf(AsHandle(native_), &info)) {
        return Fail();
    }
    *identity = FileIdentity{true, info.dwVolumeSerialNumber, IndexOf(info), ""};
    return true;
}

// A file that is not sparse has every byte up to its end allocated: the system fills what a
// write past the end skips. Only a sparse file can hold a hole.
bool File::RawHasHole(uint64_t from, uint64_t to, bool* hole) {
    if (from >= to) {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(AsHandle(native_), &info)) {
        return Fail();
    }
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size < to) {
        *hole = true;
        return true;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) == 0) {
        return true;
    }
    return SparseHole(AsHandle(native_), from, to, hole);
}

bool File::Close() {
    if (native_ == kNoNativeFile) {
        return true;
    }
    const HANDLE handle = AsHandle(std::exchange(native_, kNoNativeFile));
    return ::CloseHandle(handle) || Fail();
}

}  // namespace clipwerk::platform
