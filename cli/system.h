// The few operating-system services the command needs beyond the library: signals, terminals,
// waiting on descriptors, the environment, temporary folders and the library's own location.
// They are kept in this one file pair so that another platform replaces only these.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "clipwerk/types.h"

namespace clipwerk::cli::sys {

// SIGINT, SIGTERM, SIGHUP and SIGPIPE set a flag and wake WaitReadable instead of ending the
// process, so that a job is asked to stop and no file is left between two of its steps. A
// write to a standard error that nobody reads then fails with EPIPE, which the command ignores.
// A hang-up that the command was started to ignore (nohup) stays ignored.
void InstallStopHandlers();
bool StopRequested();
// The signal that asked for the stop, 0 when none did.
int StopSignal();

// Waits until `fd` is readable, a stop signal arrives or `timeout` passes.
void WaitReadable(int fd, std::chrono::microseconds timeout);

bool IsTerminal(int fd);
bool SetEnvironment(const std::string& name, const std::string& value);
std::string Environment(const std::string& name);
// The value, or nothing when the variable is not set.
std::optional<std::string> FindEnvironment(const std::string& name);
// Sets the variable to `value`, or removes it when there is none.
bool RestoreEnvironment(const std::string& name, const std::optional<std::string>& value);

// A new private folder under $TMPDIR (or /tmp); empty when none can be made.
std::string MakeTempDir(const std::string& prefix);

// A file of this process alone. Where the system allows, no folder lists it: it lives as long
// as it is open and is reached through `path()` (/proc/self/fd/N), so that nothing is left
// behind however the process ends, SIGKILL included. Elsewhere it is a named file in a private
// folder under $TMPDIR, removed with the folder when the object goes.
class PrivateFile {
public:
    PrivateFile() = default;
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // False when no such file can be made.
    bool Create(const std::string& prefix);
    const std::string& path() const { return path_; }
    bool Write(const std::string& text);
    // Everything from `offset` to the end as it is now.
    bool ReadFrom(uint64_t offset, std::string* text) const;

private:
    bool CreateNamed(const std::string& prefix);
    bool Reachable() const;
    void Close();

    int fd_ = -1;
    std::string path_;
    std::string folder_;  // only while a named file is kept
};

// The folder that holds the loaded libclipwerk, empty when it cannot be told.
std::string LibraryDir();

// Reads up to `size` bytes at `offset`; *got is what arrived. False with *error on failure.
bool ReadAt(const std::string& path, uint64_t offset, void* buffer, size_t size, size_t* got,
            int* error);
// True when a job (in this process or another) has the file open for writing.
bool BeingWritten(const std::string& path);
// Writes 4-byte little-endian values at their offsets of an existing file, without changing its
// length, and flushes them to stable storage. False with *error on failure, EBUSY while a job
// has the file open.
struct FieldPatch {
    uint64_t offset;
    uint32_t value;
};
bool PatchFields(const std::string& path, const FieldPatch* patches, size_t count, int* error);
// Cuts an existing file at `length` and flushes it to stable storage, only while it still has
// `expected` bytes: otherwise *changed is set and nothing is written. False with *error (or
// *changed) on failure, EBUSY while a job has the file open.
bool CutFile(const std::string& path, uint64_t length, uint64_t expected, bool* changed,
             int* error);

// The device and inode of the file a name leads to, links followed; false when there is none.
bool FileIdOf(const std::string& path, uint64_t* device, uint64_t* inode);

// The system's words for an error code.
std::string ErrorText(int code);
// Whether the current user may read the file, or write into the folder.
bool CanRead(const std::string& path);
bool CanWriteInto(const std::string& folder);

}  // namespace clipwerk::cli::sys
