// Holds a file open in a process of its own, as another program would, until told to let go:
//   win32_hold_file <path> <ready event> <release event>
// It opens <path> for writing, sharing nothing, signals <ready>, and waits for <release>.
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "platform/file.h"
#include "platform/last_error.h"

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 4) {
        std::fprintf(stderr, "usage: win32_hold_file <path> <ready event> <release event>\n");
        return 2;
    }
    char path[MAX_PATH * 4];
    if (::WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, path, sizeof path, nullptr, nullptr) == 0) {
        return 2;
    }
    clipwerk::platform::File file;
    if (!file.Open(path, clipwerk::platform::Access::kWrite, clipwerk::platform::Share::kNone,
                   clipwerk::platform::Disposition::kOpenExisting)) {
        std::fprintf(stderr, "open failed: %d\n", clipwerk::platform::GetLastError());
        return 1;
    }
    const HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    const HANDLE release = ::OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
    if (ready == nullptr || release == nullptr || !::SetEvent(ready)) {
        return 1;
    }
    return ::WaitForSingleObject(release, 60000) == WAIT_OBJECT_0 ? 0 : 1;
}
