/*
 * Finds an already mapped drive by its size in megabytes and uses it as the test's volume. The
 * drive outlives the test, so it is emptied both on construction and on destruction. Without a
 * matching drive the root stays empty, mounted() is false and nothing is cleared.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/support/small_volume.h"

namespace clipwerk::test {

namespace {

// The drive mapped for a volume of `megabytes` MB, or "".
std::string DriveFor(int megabytes) {
    const char* drives = std::getenv("CLIPWERK_SMALL_DRIVES");
    // A stream cannot be built from a null pointer, so an unset variable becomes an empty list.
    std::istringstream list(drives == nullptr ? "" : drives);
    std::string entry;
    while (std::getline(list, entry, ',')) {
        const size_t equals = entry.find('=');
        // The sizes are compared as text: for 2 in "8=S:,2=T:", the entry "8=S:" is passed over
        // and "T:" is returned.
        if (equals != std::string::npos && entry.substr(0, equals) == std::to_string(megabytes)) {
            return entry.substr(equals + 1);
        }
    }
    return "";
}

uint64_t FreeBytes(const std::string& root) {
    ULARGE_INTEGER available{};
    const std::wstring wide(root.begin(), root.end());
    // A failed query counts as no space left, which ends the loop in FillLeaving.
    return ::GetDiskFreeSpaceExW((wide + L"\\").c_str(), &available, nullptr, nullptr)
               ? available.QuadPart
               : 0;
}

void Clear(const std::string& root) {
    std::error_code ignored;
    // The backslash matters: "S:" alone would mean the current folder on that drive, not its root.
    for (const auto& entry : std::filesystem::directory_iterator(root + "\\", ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace

SmallVolume::SmallVolume(const TempDir&, int megabytes) : root_(DriveFor(megabytes)) {
    mounted_ = !root_.empty() && std::filesystem::is_directory(root_ + "\\");
    if (mounted_) {
        Clear(root_);
    }
}

SmallVolume::~SmallVolume() {
    if (mounted_) {
        Clear(root_);
    }
}

void SmallVolume::FillLeaving(int leaveKB) const {
    const std::wstring name(File("filler").begin(), File("filler").end());
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const uint64_t leave = static_cast<uint64_t>(leaveKB) * 1024;
    const std::vector<char> block(1024, 0);
    while (FreeBytes(root_) > leave) {
        DWORD written = 0;
        // Each block is flushed before free space is asked for again; a full disk also ends the
        // loop.
        if (!::WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) ||
            !::FlushFileBuffers(file)) {
            break;
        }
    }
    ::CloseHandle(file);
}

bool SmallVolumesAvailable() { return !DriveFor(8).empty() && !DriveFor(2).empty(); }

}  // namespace clipwerk::test
