/*
 * Makes a new folder for a test and deletes it with its contents when the object goes. The path is
 * kept in UTF-16 for the Win32 calls and in UTF-8 for callers, both ending in a backslash, because
 * names are simply appended to it.
 */
#include "tests/windows/win32_temp_folder.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace clipwerk::test {

namespace {

std::string Narrow(const std::wstring& wide) {
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The size includes the terminator, as -1 was passed; a failed conversion leaves one zero
    // character and so an empty string.
    std::vector<char> text(static_cast<size_t>(size > 0 ? size : 1));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
    return text.data();
}

// Works from the inside out, because RemoveDirectoryW takes only an empty folder.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following these two would lead back into this folder or up into its parent.
            if (name == L"." || name == L"..") {
                continue;
            }
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(folder + name + L"\\");
            } else {
                ::DeleteFileW((folder + name).c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

Win32TempFolder::Win32TempFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("no temporary folder");
    }
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::wstring candidate = std::wstring(base) + L"clipwerk-" +
                                       std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(attempt);
        // Creation fails for a name that exists, so success proves the folder is new; leftovers
        // are passed over by trying the next number.
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            wide_ = candidate + L"\\";
            path_ = Narrow(wide_);
            return;
        }
    }
    throw std::runtime_error("no fresh temporary folder");
}

Win32TempFolder::~Win32TempFolder() { RemoveTree(wide_); }

std::wstring Wide(const std::string& narrow) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> text(static_cast<size_t>(size > 0 ? size : 1));
    ::MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, text.data(), size);
    return text.data();
}

}  // namespace clipwerk::test
