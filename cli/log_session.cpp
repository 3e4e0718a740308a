/*
 * Gives one run of the command a scratch folder with its own registry file and log file, points
 * the library at both through environment variables, and hands back what has been logged since the
 * last look. Open has to come first, because Scratch and TakeLines build their paths from the
 * folder it makes. The destructor deletes that folder, log included, so lines must be taken while
 * the object lives.
 */
#include "cli/log_session.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/system.h"

namespace clipwerk::cli {

namespace {

const char kModuleName[] = "libquorlinlog.so";

bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// "2026-12-22 17:51:11.123 [12:34] text" gives "text".
std::string WithoutStamp(const std::string& line) {
    const size_t close = line.find("] ");
    // A line that starts with no digit, or is no longer than the 24 characters that come before
    // the bracket, stays whole even when it contains "] ".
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
    const std::string besideLibrary = sys::LibraryDir() + "/" + kModuleName;
    for (const std::string& candidate : {besideLibrary, std::string(CLIPWERK_INSTALLED_LOG_MODULE),
                                         std::string(CLIPWERK_BUILT_LOG_MODULE)}) {
        if (IsFile(candidate)) {
            return candidate;
        }
    }
    return "";
}

LogSession::~LogSession() {
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool LogSession::Open() {
    folder_ = sys::MakeTempDir("clipwerk");
    if (folder_.empty()) {
        return false;
    }
    module_ = FindLogModule();
    const std::string registry = Scratch("registry.reg");
    const std::string log = Scratch("component.log");
    std::ofstream out(registry);
    out << "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin]\n";
    if (!module_.empty()) {
        out << "\"QuorlinLogModulePath\"=" << Quoted(module_) << "\n";
    }
    // Closing flushes the text, so a write that fails late, as on a full disk, still shows in the
    // test of the stream below.
    out.close();
    if (!out || !sys::SetEnvironment("CLIPWERK_REGISTRY", registry) ||
        !sys::SetEnvironment("QUORLIN_LOG_FILE", log)) {
        // Open still succeeds here; the failure shows only through HasLogModule.
        module_.clear();
    }
    return true;
}

std::vector<std::string> LogSession::TakeLines() {
    std::vector<std::string> lines;
    std::ifstream in(Scratch("component.log"));
    std::string line;
    size_t index = 0;
    // The log is read from its start on each call and the lines already taken are skipped: with 5
    // taken before, a log of 8 lines gives the last 3.
    while (std::getline(in, line)) {
        if (index++ >= consumed_) {
            lines.push_back(WithoutStamp(line));
        }
    }
    consumed_ = index;
    return lines;
}

}  // namespace clipwerk::cli
