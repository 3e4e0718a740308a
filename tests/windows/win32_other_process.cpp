/*
 * Has a second process hold a file open so that a test can meet it locked from outside. Two named
 * events carry the handshake: the helper sets one when it has the file, and the other tells it to
 * leave. The destructor goes through Release first, so the helper is told to go before the handles
 * are closed.
 */
#include "tests/windows/win32_other_process.h"

#include <atomic>

#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::test {

namespace {

// Process id and counter, as in "4120-0" then "4120-1", keep the event names of parallel programs
// and of several holders apart.
std::wstring UniqueTag() {
    static std::atomic<unsigned> counter{0};
    return std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
}

std::wstring HolderPath() {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring program(self, length);
    return program.substr(0, program.find_last_of(L"\\/") + 1) + L"win32_hold_file.exe";
}

}  // namespace

HeldByAnotherProcess::HeldByAnotherProcess(const std::string& path) {
    const std::wstring tag = UniqueTag();
    const std::wstring readyName = L"clipwerk-hold-ready-" + tag;
    const std::wstring releaseName = L"clipwerk-hold-release-" + tag;
    // Both events exist before the helper starts, since it only opens them by name.
    ready_ = ::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    release_ = ::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    if (ready_ == nullptr || release_ == nullptr) {
        return;
    }
    const std::wstring holder = HolderPath();
    std::wstring command =
        L"\"" + holder + L"\" \"" + Wide(path) + L"\" " + readyName + L" " + releaseName;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(holder.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process_)) {
        process_ = PROCESS_INFORMATION{};
        return;
    }
    // A helper that fails ends the wait at once through its process handle, with a result other
    // than WAIT_OBJECT_0, so `holding_` stays false.
    const HANDLE waits[] = {ready_, process_.hProcess};
    holding_ = ::WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
}

bool HeldByAnotherProcess::Release() {
    if (released_ || process_.hProcess == nullptr) {
        return false;
    }
    // Set first, so that a later call, the destructor's included, does not wait again.
    released_ = true;
    DWORD exitCode = 1;
    return ::SetEvent(release_) &&
           ::WaitForSingleObject(process_.hProcess, 30000) == WAIT_OBJECT_0 &&
           ::GetExitCodeProcess(process_.hProcess, &exitCode) && exitCode == 0;
}

HeldByAnotherProcess::~HeldByAnotherProcess() {
    Release();
    for (const HANDLE handle : {process_.hThread, process_.hProcess, ready_, release_}) {
        if (handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
}

}  // namespace clipwerk::test
