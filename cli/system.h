// The few operating-system services the command needs beyond the library: signals, terminals,
// waiting on descriptors, the environment, temporary folders and the library's own location.
// They are kept in this one file pair so that another platform replaces only these.
#pragma once

#include <string>

#include "clipwerk/types.h"

namespace clipwerk::cli::sys {

// SIGINT and SIGTERM set a flag and wake WaitReadable instead of ending the process.
void InstallStopHandlers();
bool StopRequested();
// The signal that asked for the stop, 0 when none did.
int StopSignal();

// Waits until `fd` is readable, a stop signal arrives or timeoutMs pass.
void WaitReadable(int fd, int timeoutMs);

bool IsTerminal(int fd);
bool SetEnvironment(const std::string& name, const std::string& value);
std::string Environment(const std::string& name);

// A new private folder under $TMPDIR (or /tmp); empty when none can be made.
std::string MakeTempDir(const std::string& prefix);

// The folder that holds the loaded libclipwerk, empty when it cannot be told.
std::string LibraryDir();

// The system's words for an error code.
std::string ErrorText(int code);
// Whether the current user may read the file, or write into the folder.
bool CanRead(const std::string& path);
bool CanWriteInto(const std::string& folder);

}  // namespace clipwerk::cli::sys
