// Paths as Windows writes them: either slash separates, a name may start with a drive letter
// ("C:\music\a.wav", or drive-relative "C:a.wav") or a UNC root ("\\server\share\a.wav").
#include "platform/path.h"

#include <windows.h>

#include <vector>

#include "platform/last_error.h"
#include "platform/win32/wide.h"

namespace clipwerk::platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsUnc(const std::string& path) {
    return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

// The end of the part after `from` up to the next separator, or the end of the text.
size_t NextSeparator(const std::string& path, size_t from) {
    while (from < path.size() && !IsSeparator(path[from])) {
        ++from;
    }
    return from;
}

// The volume root by the text alone: "C:\" for a drive letter, "\\server\share\" for a UNC
// name; an empty string when the name has neither.
std::string RootByText(const std::string& path) {
    if (HasDrive(path)) {
        return path.substr(0, 2) + "\\";
    }
    if (!IsUnc(path)) {
        return {};
    }
    const size_t server = NextSeparator(path, 2);
    if (server >= path.size()) {
        return {};
    }
    const size_t share = NextSeparator(path, server + 1);
    return path.substr(0, share) + "\\";
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    if (separator != std::string::npos) {
        return path.substr(0, separator + 1);
    }
    // "C:a.wav" lies in the current folder of drive C:, which "C:" names.
    return HasDrive(path) ? path.substr(0, 2) : std::string();
}

std::string FullPath(const std::string& path) {
    std::wstring wide;
    if (!win32::Widen(path, &wide)) {
        return {};
    }
    if (wide.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            SetLastError(static_cast<int>(::GetLastError()));
            return {};
        }
        if (length < full.size()) {
            std::string narrow;
            return win32::Narrow(std::wstring(full.data(), length), &narrow) ? narrow
                                                                             : std::string();
        }
        full.resize(length);  // the size it needs, its NUL counted
    }
}

std::string VolumeRootOf(const std::string& fullPath) {
    std::wstring wide;
    if (win32::Widen(fullPath, &wide) && !wide.empty()) {
        // The root is never longer than the path it is taken from.
        std::vector<wchar_t> root(wide.size() + 2);
        if (::GetVolumePathNameW(wide.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
            std::string narrow;
            if (win32::Narrow(root.data(), &narrow)) {
                return narrow;
            }
        }
    }
    // A name the system cannot place (a server that does not answer, say) still names its
    // volume by its text; the free-space query then reports what it finds.
    const std::string root = RootByText(fullPath);
    return root.empty() ? fullPath : root;
}

size_t MaxPathLength() { return MAX_PATH - 1; }

}  // namespace clipwerk::platform
