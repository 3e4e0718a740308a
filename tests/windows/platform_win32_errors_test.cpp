// The Win32 backend's error kinds: the system's codes that the component meets, and every kind
// back to a code that reads as the same kind.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/error_kind.h"
#include "platform/last_error.h"

namespace clipwerk::platform {
namespace {

// Checks the error mapping in both directions: a table fixes the kind that each listed system code
// reads as, and a loop over the kinds checks that the code chosen for a kind reads back as that
// kind. Several codes share one kind, so only the trip from kind to code and back is exact:
// ERROR_LOCK_VIOLATION reads as kBusy, but kBusy gives 32, the sharing violation.
struct CodeCase {
    DWORD code;
    ErrorKind kind;
};

TEST(Win32ErrorKinds, SystemCodesReadAsTheirKinds) {
    const CodeCase cases[] = {
        {ERROR_SUCCESS, ErrorKind::kNone},
        {ERROR_FILE_NOT_FOUND, ErrorKind::kNotFound},
        {ERROR_PATH_NOT_FOUND, ErrorKind::kNoFolder},
        {ERROR_DIRECTORY, ErrorKind::kNoFolder},
        {ERROR_ACCESS_DENIED, ErrorKind::kDenied},
        {ERROR_WRITE_PROTECT, ErrorKind::kDenied},
        {ERROR_SHARING_VIOLATION, ErrorKind::kBusy},
        {ERROR_LOCK_VIOLATION, ErrorKind::kBusy},
        {ERROR_DISK_FULL, ErrorKind::kNoSpace},
        {ERROR_HANDLE_DISK_FULL, ErrorKind::kNoSpace},
        {1295, ErrorKind::kNoSpace},  // ERROR_DISK_QUOTA_EXCEEDED
        {ERROR_INVALID_NAME, ErrorKind::kBadName},
        {ERROR_BAD_PATHNAME, ErrorKind::kBadName},
        {ERROR_FILENAME_EXCED_RANGE, ErrorKind::kBadName},
        {ERROR_NO_UNICODE_TRANSLATION, ErrorKind::kBadName},
        {ERROR_INVALID_PARAMETER, ErrorKind::kInvalid},
        {ERROR_NEGATIVE_SEEK, ErrorKind::kInvalid},
        {ERROR_NOT_ENOUGH_MEMORY, ErrorKind::kNoMemory},
        {ERROR_OUTOFMEMORY, ErrorKind::kNoMemory},
        {ERROR_HANDLE_EOF, ErrorKind::kIo},
        {ERROR_CRC, ErrorKind::kIo},
        {ERROR_IO_DEVICE, ErrorKind::kIo},
        {ERROR_FILE_EXISTS, ErrorKind::kExists},
        {ERROR_ALREADY_EXISTS, ErrorKind::kExists},
        {ERROR_FILE_INVALID, ErrorKind::kChanged},
        {ERROR_CANT_RESOLVE_FILENAME, ErrorKind::kLink},
        {ERROR_NOT_SUPPORTED, ErrorKind::kOther},
        {ERROR_INVALID_HANDLE, ErrorKind::kOther},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(KindOfError(static_cast<int>(c.code)), c.kind) << "code " << c.code;
    }
}

TEST(Win32ErrorKinds, EveryKindRoundTripsThroughItsNativeCode) {
    // The loop walks the enum by number, so it covers every kind only while kNone comes first,
    // kOther last and the values between them have no gaps. A kind added after kOther would go
    // untested.
    for (int k = static_cast<int>(ErrorKind::kNone); k <= static_cast<int>(ErrorKind::kOther);
         ++k) {
        const auto kind = static_cast<ErrorKind>(k);
        EXPECT_EQ(KindOfError(NativeError(kind)), kind) << "kind " << k;
        // Storing a kind has to leave its native code in the last error, so that a reader of the
        // number and a reader of the kind agree.
        SetLastErrorKind(kind);
        EXPECT_EQ(GetLastError(), NativeError(kind));
        EXPECT_EQ(LastErrorKind(), kind);
    }
    // The codes the log lines print are the system's own.
    EXPECT_EQ(NativeError(ErrorKind::kBusy), 32);
    EXPECT_EQ(NativeError(ErrorKind::kNotFound), 2);
    EXPECT_EQ(NativeError(ErrorKind::kNoSpace), 112);
}

}  // namespace
}  // namespace clipwerk::platform
