// The system's own codes that the component's log lines print, for the tests' expected lines:
// errno values on Linux, Win32 error codes on Windows.
#pragma once

#include <string>

namespace clipwerk::test {

#ifdef _WIN32
inline constexpr int kNoFileCode = 2;        // ERROR_FILE_NOT_FOUND
inline constexpr int kNoFolderCode = 3;      // ERROR_PATH_NOT_FOUND
inline constexpr int kBadSeekCode = 131;     // ERROR_NEGATIVE_SEEK
inline constexpr int kBadArgumentCode = 87;  // ERROR_INVALID_PARAMETER
inline constexpr int kBadNameCode = 123;     // ERROR_INVALID_NAME
inline constexpr int kDiskFullCode = 112;    // ERROR_DISK_FULL
#else
inline constexpr int kNoFileCode = 2;        // ENOENT
inline constexpr int kNoFolderCode = 2;      // ENOENT
inline constexpr int kBadSeekCode = 22;      // EINVAL
inline constexpr int kBadArgumentCode = 22;  // EINVAL
inline constexpr int kBadNameCode = 84;      // EILSEQ
inline constexpr int kDiskFullCode = 28;     // ENOSPC
#endif

// "Call() code", as a log line names a failed system call.
inline std::string Failed(const std::string& call, int code) {
    return call + " " + std::to_string(code);
}

}  // namespace clipwerk::test
