// The few operating-system services the command needs beyond the library: signals, terminals,
// waiting on descriptors, the environment, temporary folders and the library's own location.
// They are kept in this one file pair so that another platform replaces only these.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "clipwerk/types.h"

namespace clipwerk::cli::sys {

// SIGINT and SIGTERM set a flag and wake WaitReadable instead of ending the process.
void InstallStopHandlers();
bool StopRequested();
// The signal that asked for the stop, 0 when none did.
int StopSignal();

// Waits until `fd` is readable, a stop signal arrives or `timeout` passes.
void WaitReadable(int fd, std::chrono::microseconds timeout);

bool IsTerminal(int fd);
bool SetEnvironment(const std::string& name, const std::string& value);
std::string Environment(const std::string& name);

// A new private folder under $TMPDIR (or /tmp); empty when none can be made.
std::string MakeTempDir(const std::string& prefix);

// The folder that holds the loaded libclipwerk, empty when it cannot be told.
std::string LibraryDir();

// Reads up to `size` bytes at `offset`; *got is what arrived. False with *error on failure.
bool ReadAt(const std::string& path, uint64_t offset, void* buffer, size_t size, size_t* got,
            int* error);
// Writes 4-byte little-endian values at their offsets of an existing file, without changing its
// length, and flushes them to stable storage. False with *error on failure.
struct FieldPatch {
    uint64_t offset;
    uint32_t value;
};
bool PatchFields(const std::string& path, const FieldPatch* patches, size_t count, int* error);

// The system's words for an error code.
std::string ErrorText(int code);
// Whether the current user may read the file, or write into the folder.
bool CanRead(const std::string& path);
bool CanWriteInto(const std::string& folder);

}  // namespace clipwerk::cli::sys
