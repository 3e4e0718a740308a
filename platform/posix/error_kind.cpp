// errno values and the kinds they stand for. Several codes share a kind; each kind names one
// code back, the one the system itself gives for it most often.
#include "platform/error_kind.h"

#include <cerrno>

namespace clipwerk::platform {

// Lossy by design of the groups: EROFS becomes kDenied, and NativeError() turns that into EACCES,
// so code that needs the exact cause must keep the errno value.
ErrorKind KindOfError(int native) {
    switch (native) {
        case 0:
            return ErrorKind::kNone;
        case ENOENT:
            return ErrorKind::kNotFound;
        case ENOTDIR:
            return ErrorKind::kNoFolder;
        case EACCES:
        case EPERM:
        case EROFS:
        // File reports EISDIR when the opened name is a folder, which callers therefore see as
        // denied.
        case EISDIR:
            return ErrorKind::kDenied;
        // Also what File sets when the share table or another process's lock refuses a handle.
        case EBUSY:
        case ETXTBSY:
            return ErrorKind::kBusy;
        case ENOSPC:
        case EDQUOT:
            return ErrorKind::kNoSpace;
        case ENAMETOOLONG:
        case EILSEQ:
            return ErrorKind::kBadName;
        case EINVAL:
            return ErrorKind::kInvalid;
        case ENOMEM:
            return ErrorKind::kNoMemory;
        case EIO:
            return ErrorKind::kIo;
        case EEXIST:
            return ErrorKind::kExists;
        // OpenOutput() sets ESTALE when the name no longer leads to the planned file.
        case ESTALE:
            return ErrorKind::kChanged;
        // An open with O_NOFOLLOW fails with ELOOP when a link stands at the name.
        case ELOOP:
            return ErrorKind::kLink;
        default:
            return ErrorKind::kOther;
    }
}

// Each code returned here must map back to the same kind in KindOfError(), so that a kind set
// through the last error is read back unchanged; a new kind needs a case in both switches.
int NativeError(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::kNone:
            return 0;
        case ErrorKind::kNotFound:
            return ENOENT;
        case ErrorKind::kNoFolder:
            return ENOTDIR;
        case ErrorKind::kDenied:
            return EACCES;
        case ErrorKind::kBusy:
            return EBUSY;
        case ErrorKind::kNoSpace:
            return ENOSPC;
        case ErrorKind::kBadName:
            return EILSEQ;
        case ErrorKind::kInvalid:
            return EINVAL;
        case ErrorKind::kNoMemory:
            return ENOMEM;
        case ErrorKind::kIo:
            return EIO;
        case ErrorKind::kExists:
            return EEXIST;
        case ErrorKind::kChanged:
            return ESTALE;
        case ErrorKind::kLink:
            return ELOOP;
        case ErrorKind::kOther:
            break;
    }
    // ENOTSUP has no case in KindOfError(), so it reads back as kOther.
    return ENOTSUP;
}

}  // namespace clipwerk::platform
