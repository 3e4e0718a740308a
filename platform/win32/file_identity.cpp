// What a name leads to on Windows: an existing file is its volume's serial number and its file
// index; a file still to be made is the folder it will be made in plus its name, folded, as
// Windows folders ignore letter case. The name is taken from the full path, which drops what
// the system drops too (trailing dots and spaces, "." and "..").
#include "platform/file_identity.h"

#include <windows.h>

#include "platform/path.h"
#include "platform/win32/wide.h"

namespace clipwerk::platform {

namespace {

// False, with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND in *error when nothing is there.
bool IdentifyExisting(const std::string& path, FileIdentity* identity, DWORD* error) {
    std::wstring wide;
    if (!win32::Widen(path, &wide) || wide.empty()) {
        *error = ERROR_INVALID_NAME;
        return false;
    }
    // No access asked and every share granted: this look never disturbs a handle of the file.
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = ::GetLastError();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    *error = known ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(handle);
    if (known) {
        *identity = FileIdentity{
            true, info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, ""};
    }
    return known;
}

// Letter case folded as Windows folds the ASCII letters; other letters are compared as they
// are.
std::string Folded(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

}  // namespace

bool IdentifyFile(const std::string& path, FileIdentity* identity) {
    const std::string full = FullPath(path);
    if (full.empty()) {
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    if (IdentifyExisting(full, identity, &error)) {
        return true;
    }
    if (error != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    const std::string folder = FolderOf(full);
    const std::string name = full.substr(folder.size());
    if (folder.empty() || name.empty()) {
        return false;
    }
    FileIdentity where;
    if (!IdentifyExisting(folder, &where, &error)) {
        return false;
    }
    *identity = FileIdentity{false, where.device, where.inode, Folded(name)};
    return true;
}

}  // namespace clipwerk::platform
