// The free space of a volume through GetDiskFreeSpaceExW, which takes any folder on the volume
// (the volume root that VolumeRootOf() gives, say), and the current directory.
#include <windows.h>

#include <vector>

#include "platform/last_error.h"
#include "platform/volume.h"
#include "platform/volume_system.h"
#include "platform/win32/wide.h"

namespace clipwerk::platform {

bool QuerySystemVolumeSpace(const std::string& path, VolumeSpace* space) {
    std::wstring wide;
    if (!win32::Widen(path, &wide)) {
        return false;
    }
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    if (!::GetDiskFreeSpaceExW(wide.c_str(), &available, &total, &free)) {
        SetLastError(static_cast<int>(::GetLastError()));
        return false;
    }
    space->availableToUser = available.QuadPart;
    space->total = total.QuadPart;
    space->free = free.QuadPart;
    return true;
}

std::string CurrentDirectory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            std::string narrow;
            return win32::Narrow(std::wstring(buffer.data(), length), &narrow) ? narrow
                                                                               : std::string();
        }
        buffer.resize(length);  // the size it needs, its NUL counted
    }
}

}  // namespace clipwerk::platform
