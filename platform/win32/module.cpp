// Dynamic libraries over LoadLibraryExW: the UTF-8 name is widened first, so that a library in a
// folder with any name loads, and a malformed name loads nothing.
#include "platform/module.h"

#include <windows.h>

#include <string>

#include "platform/last_error.h"
#include "platform/win32/wide.h"

namespace clipwerk::platform {

namespace {

// The longest name GetModuleFileNameW can give, with the "\\?\" form included.
constexpr DWORD kLongestPath = 32768;

}  // namespace

Module::~Module() { Release(); }

bool Module::Load(const std::string& path) {
    Release();
    // An empty name would give the program itself, whose exports were never meant as a module.
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::wstring wide;
    if (!win32::Widen(path, &wide)) {
        return false;
    }
    // A NUL inside the name would load the library that its first part names.
    if (wide.find(L'\0') != std::wstring::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // A file that is no library, or one whose imports are missing, fails here without a dialog box
    // that would wait for someone to close it.
    DWORD previousMode = 0;
    const bool modeSet =
        ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode) != 0;
    const HMODULE module = ::LoadLibraryExW(wide.c_str(), nullptr, 0);
    const DWORD error = module == nullptr ? ::GetLastError() : ERROR_SUCCESS;
    if (modeSet) {
        ::SetThreadErrorMode(previousMode, nullptr);
    }
    if (module == nullptr) {
        SetLastError(static_cast<int>(error));
        return false;
    }
    handle_ = module;
    return true;
}

void* Module::Find(const char* name) const {
    if (handle_ == nullptr || name == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void Module::Release() {
    if (handle_ != nullptr) {
        ::FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

std::string ModulePathOf(const void* address) {
    // GetModuleHandleExW takes a null name for the program itself, which holds no null address.
    if (address == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return {};
    }
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module)) {
        SetLastError(static_cast<int>(::GetLastError()));
        return {};
    }
    // A name that fills the buffer may have been cut short: the buffer grows until it holds the
    // whole name with room to spare.
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(wide.size());
        const DWORD length = ::GetModuleFileNameW(module, wide.data(), size);
        if (length == 0) {
            SetLastError(static_cast<int>(::GetLastError()));
            return {};
        }
        if (length < size) {
            wide.resize(length);
            break;
        }
        if (size >= kLongestPath) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return {};
        }
        wide.resize(size * 2 < kLongestPath ? size * 2 : kLongestPath);
    }
    std::string path;
    if (!win32::Narrow(wide, &path)) {
        return {};
    }
    return path;
}

}  // namespace clipwerk::platform
