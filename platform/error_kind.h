// Errors as the layers above the platform tell them apart. Each backend translates its system's
// codes into these kinds in one place; the system's own code travels along in GetLastError(),
// since the component's log lines print it as the system does.
#pragma once

namespace clipwerk::platform {

enum class ErrorKind {
    kNone,
    kNotFound,  // no file or folder by that name
    kNoFolder,  // a part of the path that must be a folder is not one
    kDenied,    // no permission, a read-only volume, or a folder where a file must be
    kBusy,      // another handle holds the file in a mode that excludes this one
    kNoSpace,   // the volume or the user's quota is full
    kBadName,   // a name that no file can have: too long, or without a valid form
    kInvalid,   // a request the system refuses as it stands: a position past the end, say
    kNoMemory,
    kIo,       // the storage failed, or a file ended where it must not
    kExists,   // something (a file, a link, a folder) is at a name that had to be free
    kChanged,  // the name no longer leads to the file the job was planned with
    kLink,     // a symbolic link (or reparse point) at a name that is never followed
    kOther,
};

// The kind of a system error code.
ErrorKind KindOfError(int native);
// The system's own code for a kind: the one that KindOfError() takes back to the same kind.
int NativeError(ErrorKind kind);

}  // namespace clipwerk::platform
