// Win32 error codes and the kinds they stand for. Several codes share a kind; each kind names one
// code back, the one the system itself gives for it most often.
#include "platform/error_kind.h"

#include <windows.h>

namespace clipwerk::platform {

namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which MinGW-w64's headers do not name.
constexpr DWORD kDiskQuotaExceeded = 1295;
}  // namespace

ErrorKind KindOfError(int native) {
    switch (static_cast<DWORD>(native)) {
        case ERROR_SUCCESS:
            return ErrorKind::kNone;
        case ERROR_FILE_NOT_FOUND:
            return ErrorKind::kNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
            return ErrorKind::kNoFolder;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return ErrorKind::kDenied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
            return ErrorKind::kBusy;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case kDiskQuotaExceeded:
            return ErrorKind::kNoSpace;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_NO_UNICODE_TRANSLATION:
            return ErrorKind::kBadName;
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK:
            return ErrorKind::kInvalid;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ErrorKind::kNoMemory;
        case ERROR_HANDLE_EOF:
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_IO_DEVICE:
            return ErrorKind::kIo;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return ErrorKind::kExists;
        case ERROR_FILE_INVALID:
            return ErrorKind::kChanged;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ErrorKind::kLink;
        default:
            return ErrorKind::kOther;
    }
}

int NativeError(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::kNone:
            return ERROR_SUCCESS;
        case ErrorKind::kNotFound:
            return ERROR_FILE_NOT_FOUND;
        case ErrorKind::kNoFolder:
            return ERROR_PATH_NOT_FOUND;
        case ErrorKind::kDenied:
            return ERROR_ACCESS_DENIED;
        case ErrorKind::kBusy:
            return ERROR_SHARING_VIOLATION;
        case ErrorKind::kNoSpace:
            return ERROR_DISK_FULL;
        case ErrorKind::kBadName:
            return ERROR_INVALID_NAME;
        case ErrorKind::kInvalid:
            return ERROR_INVALID_PARAMETER;
        case ErrorKind::kNoMemory:
            return ERROR_NOT_ENOUGH_MEMORY;
        case ErrorKind::kIo:
            // What a read past the end reports: the layers above set this kind when a file
            // ended where it must not.
            return ERROR_HANDLE_EOF;
        case ErrorKind::kExists:
            return ERROR_FILE_EXISTS;
        case ErrorKind::kChanged:
            // "The volume for a file has been externally altered so that the opened file is no
            // longer valid": the nearest the system has to a file that is not the one planned.
            return ERROR_FILE_INVALID;
        case ErrorKind::kLink:
            return ERROR_CANT_RESOLVE_FILENAME;
        case ErrorKind::kOther:
            break;
    }
    return ERROR_NOT_SUPPORTED;
}

}  // namespace clipwerk::platform
