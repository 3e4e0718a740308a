/*
 * Points the library's logging at private files for one run and hands back the text it logged.
 * Open saves the environment variables before replacing them, TakeLines reads on from the offset
 * where the last call stopped, and the destructor restores the variables. sys::kOwnRegistry picks
 * the path: with it a registry file naming the log module is written as well, without it only the
 * log file is redirected and the registered module is looked up.
 */
#include "cli/jobs/log_session.h"

#include <filesystem>

#include "cli/system/wide.h"

namespace clipwerk::cli {

namespace {

// The error_code overload turns a failed query into false instead of an exception, so the search
// moves on to its next candidate.
bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(sys::PathOf(path), error);
}

// "2026-12-22 17:51:11.123 [12:34] text" gives "text".
std::string WithoutStamp(const std::string& line) {
    const size_t close = line.find("] ");
    // Date, time and the space after them take 24 characters, so a shorter line cannot hold a
    // stamp. Only the first "] " counts: brackets later in the text stay.
    if (line.size() > 24 && line[0] >= '0' && line[0] <= '9' && close != std::string::npos) {
        return line.substr(close + 2);
    }
    return line;
}

// A registry value holds the path between quotes; backslashes and quotes are escaped.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

std::string FindLogModule() {
    const std::string besideLibrary = sys::LibraryDir() + "/" + sys::kLogModuleName;
    for (const std::string& candidate : {besideLibrary, std::string(CLIPWERK_INSTALLED_LOG_MODULE),
                                         std::string(CLIPWERK_BUILT_LOG_MODULE)}) {
        if (IsFile(candidate)) {
            return candidate;
        }
    }
    return "";
}

// This body runs before the members are destroyed, so the variables are restored while registry_
// and log_ still exist.
LogSession::~LogSession() {
    // The paths name descriptors of this session: once they are closed, the numbers may come
    // to name other files, so the library is pointed back where it was.
    if (pointed_) {
        if (sys::kOwnRegistry) {
            sys::RestoreEnvironment("CLIPWERK_REGISTRY", userRegistry_);
        }
        sys::RestoreEnvironment("QUORLIN_LOG_FILE", userLog_);
    }
}

bool LogSession::Open() {
    if (!sys::kOwnRegistry) {
        if (!log_.Create("clipwerk")) {
            return false;
        }
        module_ = sys::RegisteredLogModule();
        userLog_ = sys::FindEnvironment("QUORLIN_LOG_FILE");
        // Set before the variable changes, so the destructor restores it even when setting it
        // fails.
        pointed_ = true;
        if (!sys::SetEnvironment("QUORLIN_LOG_FILE", log_.path())) {
            // Open still succeeds here; the empty module makes HasLogModule report that no log can
            // be expected.
            module_.clear();
        }
        return true;
    }
    if (!registry_.Create("clipwerk") || !log_.Create("clipwerk")) {
        return false;
    }
    module_ = FindLogModule();
    std::string text =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin]\n";
    if (!module_.empty()) {
        text += "\"QuorlinLogModulePath\"=" + Quoted(module_) + "\n";
    }
    userRegistry_ = sys::FindEnvironment("CLIPWERK_REGISTRY");
    userLog_ = sys::FindEnvironment("QUORLIN_LOG_FILE");
    pointed_ = true;
    if (!registry_.Write(text) || !sys::SetEnvironment("CLIPWERK_REGISTRY", registry_.path()) ||
        !sys::SetEnvironment("QUORLIN_LOG_FILE", log_.path())) {
        module_.clear();
    }
    return true;
}

std::vector<std::string> LogSession::TakeLines() {
    std::vector<std::string> lines;
    std::string text;
    if (!log_.ReadFrom(consumed_, &text)) {
        return lines;
    }
    // Only whole lines are taken: one being written is read on the next call.
    size_t start = 0;
    // For "a\nb\nc" this takes "a" and "b" and leaves start at 4; consumed_ grows by 4, so the
    // next read begins at "c".
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(WithoutStamp(text.substr(start, end - start)));
        start = end + 1;
    }
    consumed_ += start;
    if (!sys::kOwnRegistry) {
        IErrorInfo* info = nullptr;
        // GetErrorInfo also takes the object off the thread, so it is called even when lines were
        // logged: an old description cannot turn up in a later call. The caller owns both the
        // object and the description, and SysFreeString accepts null.
        if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
            BSTR description = nullptr;
            if (lines.empty() && SUCCEEDED(info->GetDescription(&description)) &&
                description != nullptr && SysStringLen(description) != 0) {
                lines.push_back(Utf16ToUtf8(description, SysStringLen(description)));
            }
            SysFreeString(description);
            info->Release();
        }
    }
    return lines;
}

}  // namespace clipwerk::cli
