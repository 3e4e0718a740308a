/*
 * Runs regsvr32 as a child process and reads what it registered back from HKEY_CLASSES_ROOT.
 * Register and Unregister only build arguments for RunRegsvr32, which takes the program from
 * Regsvr32Path and hands back its exit code. The readers open their key through Key, whose handle
 * is null after a failed open, so they test get() before any query.
 */
#include "tests/windows/com_registration.h"

#include <objbase.h>

#include <vector>

#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::test {

namespace {

// An open key, closed when it goes.
class Key {
public:
    Key(const std::wstring& key, REGSAM access) {
        if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, access, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    ~Key() {
        if (key_ != nullptr) {
            ::RegCloseKey(key_);
        }
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace

std::wstring BuiltDllPath() {
    const std::wstring given = Wide(CLIPWERK_DLL);
    std::vector<wchar_t> full(32768);
    const DWORD length =
        ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // When the buffer is too small the call returns the size it needs, so only a length below the
    // buffer's size means that the path was written.
    return length > 0 && length < full.size() ? std::wstring(full.data(), length) : given;
}

std::wstring Regsvr32Path() {
    wchar_t folder[MAX_PATH + 1];
    UINT length = ::GetSystemWow64DirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) {
        length = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    }
    if (length == 0 || length > MAX_PATH) {
        return L"regsvr32.exe";
    }
    return std::wstring(folder, length) + L"\\regsvr32.exe";
}

std::optional<DWORD> RunRegsvr32(const std::wstring& arguments) {
    const std::wstring program = Regsvr32Path();
    // CreateProcessW may write into the command line, hence a string of its own. The quoted
    // program comes first because regsvr32 reads its switches after that.
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        return std::nullopt;
    }
    ::CloseHandle(process.hThread);
    std::optional<DWORD> result;
    DWORD code = 0;
    // The exit code counts only once the process has ended; a timeout leaves the result empty and
    // terminates the process.
    if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(process.hProcess, &code)) {
        result = code;
    } else {
        ::TerminateProcess(process.hProcess, 1);
    }
    ::CloseHandle(process.hProcess);
    return result;
}

std::optional<DWORD> Register(const std::wstring& dll) {
    return RunRegsvr32(L"/s \"" + dll + L"\"");
}

std::optional<DWORD> Unregister(const std::wstring& dll) {
    return RunRegsvr32(L"/u /s \"" + dll + L"\"");
}

bool HasClassesKey(const std::wstring& key, REGSAM view) {
    return Key(key, KEY_QUERY_VALUE | view).get() != nullptr;
}

std::optional<std::wstring> ClassesValue(const std::wstring& key, const std::wstring& name,
                                         REGSAM view) {
    const Key open(key, KEY_QUERY_VALUE | view);
    if (open.get() == nullptr) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(open.get(), name.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    // The size is in bytes, and a stored string may lack its terminator, so one zeroed element is
    // added: "abc" with its null is 8 bytes, giving 4 + 1 elements.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(open.get(), name.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(data.data());
}

long ClassesSubKeyCount(const std::wstring& key) {
    const Key open(key, KEY_QUERY_VALUE | KEY_WOW64_32KEY);
    DWORD count = 0;
    if (open.get() == nullptr ||
        ::RegQueryInfoKeyW(open.get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return -1;
    }
    return static_cast<long>(count);
}

std::wstring GuidText(REFGUID guid) {
    // The text takes 38 characters and a null, 39 in all.
    wchar_t text[40] = {};
    return ::StringFromGUID2(guid, text, 40) > 0 ? std::wstring(text) : std::wstring();
}

}  // namespace clipwerk::test
