// The library writes the cause of every failure through the log module named in the registry.
// For its own run the command points the library at a registry file of its own that names the
// project's log module, and at a log file of its own, so that it can explain a failure without
// any set-up and without touching the user's registry file.
#pragma once

#include <string>
#include <vector>

namespace clipwerk::cli {

class LogSession {
public:
    LogSession() = default;
    ~LogSession();
    LogSession(const LogSession&) = delete;
    LogSession& operator=(const LogSession&) = delete;

    // Makes the private folder and, when the log module is found, the registry file naming it.
    // False only when no private folder can be made.
    bool Open();
    bool HasLogModule() const { return !module_.empty(); }
    // The lines logged since the last call, without their time and thread stamp.
    std::vector<std::string> TakeLines();
    // A path in the private folder, for names the library must see but never writes.
    std::string Scratch(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
    std::string module_;
    size_t consumed_ = 0;
};

// The log module to use: beside the loaded library, then where it is installed, then in the
// build tree. Empty when none exists.
std::string FindLogModule();

}  // namespace clipwerk::cli
