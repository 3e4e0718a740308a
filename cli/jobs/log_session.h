// The library writes the cause of every failure through the log module named in the registry.
// For its own run the command points the library at a registry file of its own that names the
// project's log module, and at a log file of its own, so that it can explain a failure without
// any set-up and without touching the user's registry file. Both are private files that no
// folder lists, so that a run leaves nothing behind, even when it is killed.
//
// On Windows the library reads the system's registry, which the command does not change: the log
// file is the command's own, and the log module is the one registered there, if any. Where no
// lines come, --verbose shows the description of the error object that a failed call leaves on
// the thread. The command's messages come from the failure the library recorded, not from
// these lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/system/system.h"

namespace clipwerk::cli {

class LogSession {
public:
    LogSession() = default;
    ~LogSession();
    LogSession(const LogSession&) = delete;
    LogSession& operator=(const LogSession&) = delete;

    // Makes the two files and points the library at them. False only when they cannot be made.
    bool Open();
    bool HasLogModule() const { return !module_.empty(); }
    // The lines logged since the last call, without their time and thread stamp, for --verbose;
    // on Windows, when none were logged, the description of the calling thread's error object.
    std::vector<std::string> TakeLines();

private:
    sys::PrivateFile registry_;
    sys::PrivateFile log_;
    std::string module_;
    uint64_t consumed_ = 0;  // bytes of the log already taken
    bool pointed_ = false;
    std::optional<std::string> userRegistry_;
    std::optional<std::string> userLog_;
};

// The log module to use: beside the loaded library, then where it is installed, then in the
// build tree. Empty when none exists.
std::string FindLogModule();

}  // namespace clipwerk::cli
