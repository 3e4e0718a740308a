// The registry file on disk: read whole, and replaced whole through a temporary file beside it,
// so that a reader or a power cut sees the old file or the new one, never a mix.
#pragma once

#include <cstdint>
#include <string>

namespace clipwerk::platform::registry_io {

// What tells one state of a file from another without reading it.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;  // the inode's change time, which no program can set back
    bool operator==(const FileStamp&) const = default;
};

enum class Read { kDone, kMissing, kFailed };

// Reads the regular file at `path` whole. kMissing when no file is there (nor its folder);
// kFailed, with GetLastError() and *words set, when it cannot be read to its end.
Read ReadWhole(const std::string& path, std::string* text, FileStamp* stamp, std::string* words);

// The stamp of the file that `path` leads to; false with errno set when there is none.
bool StampOf(const std::string& path, FileStamp* stamp);

// Replaces the file that `path` leads to (through symbolic links) with `text`, keeping its
// mode, creating it and its folders when missing. A file that grants its user no write
// permission is left as it is. False, with GetLastError() and *words set, on any failure;
// the old file then stays.
bool ReplaceWhole(const std::string& path, const std::string& text, std::string* words);

}  // namespace clipwerk::platform::registry_io
