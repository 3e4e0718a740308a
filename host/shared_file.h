// CQuorlinSharedFile: asks the system for the free space of a path's volume. Its routines log
// their own failures and return 0 or -1 (or a success flag) instead of result codes.
#pragma once

#include <cstdint>
#include <string>

namespace clipwerk::host {

class CQuorlinSharedFile {
public:
    virtual ~CQuorlinSharedFile() = default;

    // Nonzero on success; the outputs are bytes available to the calling user, total bytes of
    // the volume and its free bytes.
    int QuorlinGetDiskFreeSpaceEx(const std::string& path, uint64_t* pFreeBytesAvailable,
                                  uint64_t* pTotalBytes, uint64_t* pTotalFreeBytes);
    // 0 and the name to ask the system with, or -1.
    int GetDriveInfo(const std::string& path, std::string* driveInfo);
    // 0 and the full path made lexically against the current directory, or -1.
    int GetFullPathName(const std::string& path, std::string* fullPath);
    // The Windows 95/98/Me family has no counterpart here.
    bool IsWin9xFamily() { return false; }
};

}  // namespace clipwerk::host
