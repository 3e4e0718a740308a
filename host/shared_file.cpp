/*
 * Finds the free space of a path's volume in nested steps: QuorlinGetDiskFreeSpaceEx calls
 * GetDriveInfo, which calls GetFullPathName, and the resulting name goes to the system query. Each
 * failure is logged where it is detected before the caller adds its own line, so the first
 * diagnostic of the thread names the root cause. The two inner routines return 0 for success,
 * while the outer one returns 0 for failure.
 */
#include "host/shared_file.h"

#include "host/log_relay.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/volume.h"

namespace clipwerk::host {

int CQuorlinSharedFile::GetFullPathName(const std::string& path, std::string* fullPath) {
    if (path.size() > platform::MaxPathLength()) {
        LogError("invalid input file path: too long path");
        return -1;
    }
    std::string full = platform::FullPath(path);
    if (full.empty()) {
        // Taken before anything else runs, so the number belongs to the failed call.
        const auto error = static_cast<unsigned>(platform::GetLastError());
        LogError("GetFullPathName(): GetFullPathName failed: LastError = %u: input path = %s",
                 error, path.c_str());
        return -1;
    }
    // Checked again because the current directory can lengthen a short name: 5 characters under a
    // folder path of 300 make 306 with the separator. The output is left alone on failure.
    if (full.size() > platform::MaxPathLength()) {
        LogError("GetFullPathName(): full path too long: %u characters: input path = %s",
                 static_cast<unsigned>(full.size()), path.c_str());
        return -1;
    }
    *fullPath = std::move(full);
    return 0;
}

int CQuorlinSharedFile::GetDriveInfo(const std::string& path, std::string* driveInfo) {
    std::string fullPath;
    if (GetFullPathName(path, &fullPath) != 0) {
        return -1;
    }
    // The system's query takes any folder of a volume: the full path itself names it.
    *driveInfo = fullPath;
    return 0;
}

// The three outputs are written only when the query succeeds, so a caller must test the result
// before reading them.
int CQuorlinSharedFile::QuorlinGetDiskFreeSpaceEx(const std::string& path,
                                                  uint64_t* pFreeBytesAvailable,
                                                  uint64_t* pTotalBytes,
                                                  uint64_t* pTotalFreeBytes) {
    std::string driveInfo;
    if (GetDriveInfo(path, &driveInfo) != 0) {
        LogError("GetDriveInfo failed: input path = %s", path.c_str());
        return 0;
    }
    platform::VolumeSpace space;
    if (platform::QueryVolumeSpace(driveInfo, &space)) {
        *pFreeBytesAvailable = space.availableToUser;
        *pTotalBytes = space.total;
        *pTotalFreeBytes = space.free;
        return 1;
    }
    const auto code = static_cast<unsigned>(platform::GetLastError());
    // The kind only selects the wording of the log line. The result is 0 in each case, and each
    // line carries the same error number and queried name.
    const platform::ErrorKind kind = platform::LastErrorKind();
    if (kind == platform::ErrorKind::kNotFound || kind == platform::ErrorKind::kNoFolder) {
        LogError("GetDiskFreeSpaceEx() failed: not found path: LastError = %u InputDriveInfo = %s",
                 code, driveInfo.c_str());
    } else if (kind == platform::ErrorKind::kBadName || kind == platform::ErrorKind::kInvalid) {
        LogError("GetDiskFreeSpaceEx() failed: wrong path: LastError = %u InputDriveInfo = %s",
                 code, driveInfo.c_str());
    } else {
        LogError("GetDiskFreeSpaceEx() failed: LastError = %u InputDriveInfo = %s", code,
                 driveInfo.c_str());
    }
    return 0;
}

}  // namespace clipwerk::host
