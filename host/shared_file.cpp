#include "host/shared_file.h"

#include <cerrno>
#include <climits>
#include <vector>

#include "host/log_relay.h"
#include "platform/last_error.h"
#include "platform/volume.h"

namespace clipwerk::host {

namespace {

// Resolves "." and ".." and repeated slashes by the text alone; the path need not exist. A
// trailing slash is kept, since the caller passes directories in that form.
std::string Normalize(const std::string& absolute) {
    std::vector<std::string> parts;
    size_t start = 1;
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos) {
            end = absolute.size();
        }
        const std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts) {
        full += "/" + part;
    }
    if (full.empty() || absolute.back() == '/') {
        full += "/";
    }
    return full;
}

}  // namespace

int CQuorlinSharedFile::GetFullPathName(const std::string& path, std::string* fullPath) {
    if (path.size() > PATH_MAX - 1) {
        LogError("invalid input file path: too long path");
        return -1;
    }
    std::string absolute = path;
    if (path.empty() || path[0] != '/') {
        const std::string current = platform::CurrentDirectory();
        if (current.empty()) {
            const unsigned error = static_cast<unsigned>(errno);
            LogError("GetFullPathName(): GetFullPathName failed: LastError = %u: input path = %s",
                     error, path.c_str());
            return -1;
        }
        absolute = current + "/" + path;
    }
    std::string full = Normalize(absolute);
    if (full.size() > PATH_MAX - 1) {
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
    // The system asks for the volume of any path on it, so the full path itself serves.
    *driveInfo = fullPath;
    return 0;
}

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
    const int error = platform::GetLastError();
    const auto code = static_cast<unsigned>(error);
    if (error == ENOENT || error == ENOTDIR) {
        LogError("GetDiskFreeSpaceEx() failed: not found path: LastError = %u InputDriveInfo = %s",
                 code, driveInfo.c_str());
    } else if (error == ENAMETOOLONG || error == EINVAL) {
        LogError("GetDiskFreeSpaceEx() failed: wrong path: LastError = %u InputDriveInfo = %s",
                 code, driveInfo.c_str());
    } else {
        LogError("GetDiskFreeSpaceEx() failed: LastError = %u InputDriveInfo = %s", code,
                 driveInfo.c_str());
    }
    return 0;
}

}  // namespace clipwerk::host
