// The diagnostic log relay: every failure cause goes, unformatted, to the export "vquorlinlog"
// of the log module whose path the registry holds. The setting is read and the module loaded
// and released for every message; without a usable module the message is dropped.
#pragma once

#include <string>

namespace clipwerk::host {

inline constexpr const char* kLogKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin";
inline constexpr const char* kLogValue = "QuorlinLogModulePath";
inline constexpr const char* kLogExport = "vquorlinlog";

// True, with *path set, when the registry holds the log module's path.
bool GetLogModulePath(std::string* path);

// Hands the format and its arguments to the log module. Never fails and never changes the
// caller's last error code. The first line formatted on a thread since its last
// BeginDiagnostics() is kept for that thread (see FirstDiagnostic()).
void LogError(const char* format, ...);

// Starts a new call's diagnostics on the calling thread: FirstDiagnostic() is empty until the
// next LogError().
void BeginDiagnostics();
// The first line logged on this thread since BeginDiagnostics(), formatted as the log module
// formats it: the cause of a failure, which the lines after it restate for their callers.
std::string FirstDiagnostic();

}  // namespace clipwerk::host
