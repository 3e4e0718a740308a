/*
 * Works on the text of paths, without asking the file system whether they exist; only a relative
 * path needs a system call, for the current directory.
 */
#include "platform/path.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/last_error.h"

namespace clipwerk::platform {

namespace {

// Resolves "." and ".." and repeated slashes of an absolute path by the text alone.
std::string Normalize(const std::string& absolute) {
    // The parts act as a stack: /music/../a//b/ pushes music, drops it, then keeps a and b, giving
    // /a/b/. At the root, ".." drops nothing.
    std::vector<std::string> parts;
    size_t start = 1;
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos) {
            end = absolute.size();
        }
        const std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts) {
        full += "/" + part;
    }
    // No parts left means the root itself, so /a/.. gives a single slash.
    if (full.empty() || absolute.back() == '/') {
        full += "/";
    }
    return full;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FullPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return Normalize(path);
    }
    char current[PATH_MAX];
    if (::getcwd(current, sizeof current) == nullptr) {
        SetLastError(errno);
        return {};
    }
    // The double slash that arises when the current directory is the root is removed by Normalize.
    return Normalize(std::string(current) + "/" + path);
}

std::string VolumeRootOf(const std::string& fullPath) { return fullPath; }

// PATH_MAX counts the terminating NUL.
size_t MaxPathLength() { return PATH_MAX - 1; }

}  // namespace clipwerk::platform
