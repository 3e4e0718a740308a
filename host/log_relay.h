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
// caller's last error code.
void LogError(const char* format, ...);

}  // namespace clipwerk::host
